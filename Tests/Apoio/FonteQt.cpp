// Qt's own XDND source, run as a process: a window at (0, 300), 200 × 200, that drags the file
// URLs of its arguments when pressed. Writes "pronta" on its standard output once shown.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class Fonte : public QWidget {
public:
    explicit Fonte(QList<QUrl> urls) : urls_(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* dados = new QMimeData;
        dados->setUrls(urls_);
        QDrag arrasto(this);
        arrasto.setMimeData(dados);
        arrasto.exec(Qt::CopyAction);
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    Fonte fonte(urls);
    fonte.setWindowFlag(Qt::X11BypassWindowManagerHint);
    fonte.setGeometry(0, 300, 200, 200);
    fonte.show();
    QApplication::processEvents();
    QApplication::sync();
    std::puts("pronta");
    std::fflush(stdout);
    return QApplication::exec();
}
