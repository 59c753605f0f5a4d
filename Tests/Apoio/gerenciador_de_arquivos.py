'''A file manager on the session bus that shows items (org.freedesktop.FileManager1), for
python3-dbusmock; with the parameter "falhar" true it refuses every call.'''

import dbus

BUS_NAME = 'org.freedesktop.FileManager1'
MAIN_OBJ = '/org/freedesktop/FileManager1'
MAIN_IFACE = 'org.freedesktop.FileManager1'
SYSTEM_BUS = False


def load(mock, parameters):
    codigo = ''
    if parameters.get('falhar', False):
        codigo = "raise dbus.exceptions.DBusException('sem janela', name='org.freedesktop.DBus.Error.Failed')"
    mock.AddMethods(MAIN_IFACE, [('ShowItems', 'ass', '', codigo)])
