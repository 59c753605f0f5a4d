#pragma once

#include <QUuid>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace FeskNotch {

// Files the upload engine confirmed, by queue item, until the model takes them into the items'
// records. The engine notes them from its own threads as they come, without a hop to the main
// thread, so none is lost when the model ends right after; the model takes them on the main
// thread.
class Confirmados {
public:
    void anotar(const QUuid& id, std::string caminho);
    bool vazio() const;
    // Everything noted so far, by item; empties the record.
    std::map<QUuid, std::vector<std::string>> tirar();

private:
    mutable std::mutex trava_;
    std::map<QUuid, std::vector<std::string>> caminhos_;
};

}  // namespace FeskNotch
