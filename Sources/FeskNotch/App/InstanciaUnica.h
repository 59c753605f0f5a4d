#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <filesystem>

namespace FeskNotch {

// One running application per settings store: the first launch owns a session-bus name made
// from the store's path; a later launch hands its files to the owner through `Abrir` and ends.
class InstanciaUnica : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "zuviz.fesk.notch")

public:
    // The option a later launch passes on among its files.
    static constexpr const char* atualizarAgora = "--atualizar-agora";

    // "zuviz.fesk.notch.i" followed by the first 16 hex digits of the SHA-256 of the store
    // file's absolute path.
    static QString nome(const std::filesystem::path& ajustes);

    InstanciaUnica(QDBusConnection conexao, QString nome, QObject* parent = nullptr);

    // Takes the name and serves `Abrir`; false when another process owns it.
    bool possuir();

    // Calls the owner's `Abrir` with `argumentos`; false when it did not answer.
    static bool pedirAoDono(QDBusConnection conexao, const QString& nome,
                            const QStringList& argumentos);

public slots:
    // File URLs (and "--atualizar-agora") from another launch; calls from another user are
    // refused.
    Q_SCRIPTABLE void Abrir(const QStringList& argumentos);

signals:
    void abrir(const QStringList& argumentos);

private:
    QDBusConnection conexao_;
    QString nome_;
};

}  // namespace FeskNotch
