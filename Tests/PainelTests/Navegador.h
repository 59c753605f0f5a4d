#pragma once

#include <QObject>
#include <QUrl>
#include <vector>

namespace FeskTestes {

// Catches the addresses a view asks the desktop to open (a handler for QDesktopServices).
class Navegador : public QObject {
    Q_OBJECT

public:
    std::vector<QUrl> abertos;

public slots:
    void abrir(const QUrl& url) { abertos.push_back(url); }
};

}  // namespace FeskTestes
