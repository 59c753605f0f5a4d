'''A small UDisks2 for the ejection tests: one drive holding one mounted file system.

Parameters: "DeviceNumber" (the file system's device number), "Ejectable" and "CanPowerOff"
(the drive's), "UnmountFails" (the unmount answers an error), "OtherMounted" (a second file
system of the same drive stays mounted).
'''

import dbus

import dbusmock

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

DRIVE_IFACE = 'org.freedesktop.UDisks2.Drive'
BLOCK_IFACE = 'org.freedesktop.UDisks2.Block'
FS_IFACE = 'org.freedesktop.UDisks2.Filesystem'
DRIVE = '/org/freedesktop/UDisks2/drives/Cartao'


def add_file_system(mock, path, number, mount_point, unmount_code):
    mock.AddObject(path, BLOCK_IFACE,
                   {'DeviceNumber': dbus.UInt64(number), 'Drive': dbus.ObjectPath(DRIVE)}, [])
    obj = dbusmock.get_object(path)
    obj.AddProperties(FS_IFACE, {'MountPoints': dbus.Array(
        [dbus.ByteArray(mount_point.encode() + b'\0')] if mount_point else [], signature='ay')})
    obj.AddMethod(FS_IFACE, 'Unmount', 'a{sv}', '', unmount_code)


def load(mock, parameters):
    mock.AddObject(DRIVE, DRIVE_IFACE,
                   {'Ejectable': dbus.Boolean(parameters.get('Ejectable', False)),
                    'CanPowerOff': dbus.Boolean(parameters.get('CanPowerOff', False))},
                   [('Eject', 'a{sv}', '', ''), ('PowerOff', 'a{sv}', '', '')])
    if parameters.get('UnmountFails', False):
        unmount = ("raise dbus.exceptions.DBusException('target is busy', "
                   "name='org.freedesktop.UDisks2.Error.DeviceBusy')")
    else:
        unmount = f"self.Set('{FS_IFACE}', 'MountPoints', dbus.Array([], signature='ay'))"
    add_file_system(mock, '/org/freedesktop/UDisks2/block_devices/sdb1',
                    parameters['DeviceNumber'], '/media/Cartao', unmount)
    if parameters.get('OtherMounted', False):
        add_file_system(mock, '/org/freedesktop/UDisks2/block_devices/sdb2',
                        parameters['DeviceNumber'] + 1, '/media/Outro', '')
