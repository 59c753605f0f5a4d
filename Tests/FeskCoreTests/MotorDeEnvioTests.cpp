#include <gtest/gtest.h>

#include <thread>

#include "FeskCore/MotorDeEnvio.h"
#include "ServicoLocal.h"

using namespace FeskCore;

TEST(MotorDeEnvio, MotoresDiferentesNaoMisturamConferencias) {
    FeskTestes::ServicoLocal servico;
    servico->programar(
        {.rota = "step:verify", .vezes = 0, .veredito = nlohmann::json{{"ok", true}}});
    MotorDeEnvio um(servico.api()), outro(servico.api());
    std::thread a([&] { um.conferidor.conferir({.id = "a"}); });
    std::thread b([&] { outro.conferidor.conferir({.id = "b"}); });
    a.join();
    b.join();
    EXPECT_EQ(servico->pedidos("step:verify").size(), 2u);
}
