#pragma once

#include <nlohmann/json.hpp>

#include "Acervo.h"

namespace DriveLocal {

// Answers one body of the operation endpoint: checks every member the step reads (presence, type,
// range, safe paths) and runs the step on the account's data. Bad input throws ErroDoPedido with
// a 4xx status before anything changes.
nlohmann::json responder(Acervo& acervo, const nlohmann::json& corpo);

}  // namespace DriveLocal
