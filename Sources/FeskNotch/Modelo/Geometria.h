#pragma once

#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QSizeF>

namespace FeskNotch {

// The screen one panel lives on: the size of the notch the panel draws at its top (a bar-high
// notch, as Linux screens have no camera notch) and whether the desktop picture behind it is light.
class Geometria : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSizeF notch READ notch NOTIFY alterouNotch)
    Q_PROPERTY(bool temNotch READ temNotch NOTIFY alterouTemNotch)
    Q_PROPERTY(bool textoEscuroNaBarra READ textoEscuroNaBarra NOTIFY alterouTextoEscuroNaBarra)

public:
    // `fixa`: a mirror panel's own screen; none for the main panel, which takes the first screen.
    explicit Geometria(QScreen* fixa = nullptr, QObject* parent = nullptr);

    QSizeF notch() const { return notch_; }
    bool temNotch() const { return temNotch_; }
    bool textoEscuroNaBarra() const { return textoEscuroNaBarra_; }
    // The screen last measured; none when no screen exists (or it went away).
    QScreen* tela() const { return tela_; }
    QScreen* fixa() const { return fixa_; }

    // Measures the screen again.
    void medir();

    // Whether the top strip of the picture in file `imagem` is light (Rec. 709 luma above 0.6);
    // false when it cannot be read.
    static bool altoClaro(const QString& imagem);

signals:
    void alterouNotch();
    void alterouTemNotch();
    void alterouTextoEscuroNaBarra();

protected:
    // The desktop picture's file; absent when there is none. Tests replace it.
    virtual QString imagemDeFundo() const;
    // Stores a measured notch and announces what changed; tests stand in for any screen with it.
    void notchMedido(QSizeF notch, bool temNotch) {
        if (notch_ != notch) {
            notch_ = notch;
            emit alterouNotch();
        }
        if (temNotch_ != temNotch) {
            temNotch_ = temNotch;
            emit alterouTemNotch();
        }
    }

private:
    QSizeF notch_{186, 32};
    bool temNotch_ = false;
    bool textoEscuroNaBarra_ = false;
    QPointer<QScreen> tela_;
    const QPointer<QScreen> fixa_;
    // A mirror's geometry stays with its screen: once that is gone it measures none.
    const bool temFixa_;
};

}  // namespace FeskNotch
