#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace FeskNotch {

// SIGTERM, SIGINT and SIGHUP end the event loop the way quitting does: the handler only writes
// to a pipe, and the loop reads it and quits. One per process.
class SinaisDeSaida : public QObject {
    Q_OBJECT

public:
    explicit SinaisDeSaida(QObject* parent = nullptr);
    ~SinaisDeSaida() override;

private:
    std::unique_ptr<QSocketNotifier> leitor_;
};

}  // namespace FeskNotch
