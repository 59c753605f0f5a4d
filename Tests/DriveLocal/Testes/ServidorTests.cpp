#include "ClienteDeTeste.h"

namespace DriveLocalTestes {
namespace {

using nlohmann::json;

class Conta : public ComServidor {};

TEST_F(Conta, AnswersTheEmailOnlyForAKnownBearerKey) {
    Resposta boa = cliente->obter("/api/qv/me", "chave-de-teste");
    EXPECT_EQ(boa.status, 200);
    EXPECT_EQ(boa.json(), json({{"email", "teste@fesk.local"}}));
}

}  // namespace
}  // namespace DriveLocalTestes
