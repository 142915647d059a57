/*
 * Reads one box on a line without a PLC. It waits for a barcode reading in the shared fields,
 * looks up its pre-label and line, then weighs the box over the line's window and returns the
 * reading with the weight appended, shaped like a PLC string. Every wait sleeps on the fields'
 * signal, and Parar wakes it. Main-thread work (status texts, clearing buffers) goes through
 * postar. VerificarLeitura must succeed before Pesar runs, because it sets the window vLimite_
 * that Pesar uses.
 */
#include "station/ciclo/EntradaLeitor.h"

#include "core/Erro.h"
#include "core/FormatSettings.h"
#include "core/Texto.h"
#include "db/Query.h"
#include "station/ciclo/DecomposicaoPlc.h"
#include "station/ciclo/VerificacaoPreEtiqueta.h"
#include "station/ciclo/Consulta.h"
#include "station/core/CodigosErro.h"
#include "station/core/ConsultasCiclo.h"

namespace zelta::estacao {

EntradaLeitor::EntradaLeitor(Ligacoes ligacoes, perifericos::TParametrizacaoPeriferico parametroPeriferico,
                             perifericos::TBalanca objBalanca)
    : l_(std::move(ligacoes)), parametroPeriferico_(std::move(parametroPeriferico)),
      objBalanca_(std::move(objBalanca)), relogio_(std::make_shared<Relogio>()) {}

// Returns false only when told to stop; otherwise it loops until the reader field holds text.
bool EntradaLeitor::AguardarLeitura(QString &leitura) {
    CamposCompartilhados &c = *l_.campos;
    for (;;) {
        // The counter is read before the text: a reading set after the look
        // moves it, and the wait returns at once.
        const uint64_t vista = c.sinal.versao();
        if (parado()) return false;
        leitura = c.vRetornoComPortLeitor.ler();
        if (!leitura.isEmpty()) return true;
        relogio_->aguardar(c.sinal, vista, Relogio::Instante::max());
    }
}

// The errors come in order: ERROR_0001 from the id, then 4 when the pre-label has no line row,
// then 14 when the line's row is empty. Only the first error counts.
void EntradaLeitor::VerificarLeitura(EstadoCaixa &e) {
    LerNumeroCaixa(e); // ERROR_0001 when empty, zeros or not a number
    if (e.temErro()) return;
    db::Query q = Consulta(l_.nomeBanco, sql::Q_PreEtiquetaLinha);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setInteger(e.FNumeroCaixa.toLongLong());
    q.open();
    if (q.recordCount() == 0) {
        // The weighing is skipped: the box ends with this error.
        e.vLinhaProducao = 0;
        e.definirErro(4);
        return;
    }
    e.vLinhaProducao = q.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).value().toInt32();
    e.linhaProducao = LinhaProducao(e.vLinhaProducao, l_.nomeBanco);
    e.linhaConsultada = true;
    const Registro &linha = e.linhaProducao;
    if (linha.vazio()) {
        e.definirErro(14);
        return;
    }
    // A null window counts as 0: one attempt at most.
    vLimite_ = std::max(0, linha.valor(QStringLiteral("TIMEOUT_PESAGEM")).toInt32());
    e.vImprimiEtiquetaErroLinha = linha.valor(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt32();
}

QString EntradaLeitor::LerDadosEsteira(EstadoCaixa &e) {
    QString leitura;
    if (!AguardarLeitura(leitura)) return {};
    // A reading that is not exactly 25 characters ends the box with error 19. The returned 29
    // zeros and "g" put "0000g" at positions 26 on, so the weight reads 0.
    if (leitura.size() != kTamanhoLeitura) {
        e.definirErro(19, MensagemErro(19) + QStringLiteral(": ") + leitura);
        return QString(29, u'0') + u'g';
    }
    // The 25-character reading puts the weight at position 26, as the PLC layout expects. For
    // example, 1.25 kg becomes "1250g".
    QString retorno = leitura;
    e.FRetorno = leitura;
    VerificarLeitura(e);
    if (!e.temErro()) {
        const QString peso = Pesar();
        double kg = 0;
        if (peso.isEmpty() || !TryStrToFloat(peso, kg))
            e.definirErro(2);
        else
            retorno += FloatToStr(kg * 1000) + u'g';
    }
    // Runs on every path after a reading, error or not. The shared_ptr copy keeps the devices
    // alive until the posted call runs.
    if (l_.dispositivos && l_.postar) {
        auto d = l_.dispositivos;
        l_.postar([d] { d->LimparBuffers(); });
    }
    return retorno;
}

QString EntradaLeitor::Pesar() {
    CamposCompartilhados &c = *l_.campos;
    // While this flag is set, LeituraGenerica accepts scale texts. The loop runs at least once and
    // keeps the last weight read. With vLimite_ 3000, it reads for 3 s and returns the last
    // weight, or empty if none came.
    c.pesagemAtiva = true;
    if (l_.postar) l_.postar([this] { Sincronizar(); });
    const auto prazo = relogio_->agora() + std::chrono::milliseconds(vLimite_);
    const bool rede = parametroPeriferico_.balancaComunicacao == u"I";
    QString resultado;
    uint64_t quadroVisto = 0;
    bool primeiro = true;
    for (;;) {
        const uint64_t vista = c.sinal.versao();
        if (rede) {
            // Each block is taken once: a block fed again would splice its
            // partial frames into garbage or fake a steady weight.
            objBalanca_.UltimaLeituraBalanca = DateTime::now();
            const QString bloco = c.vRetornossClientBalanca.tomar();
            // Feeds the block once, then calls with empty input until no complete frame is left,
            // so every buffered frame is read.
            for (QString quadro = objBalanca_.geraStringLeitura(bloco); !quadro.isEmpty();
                 quadro = objBalanca_.geraStringLeitura({}))
                resultado = LeituraGenerica(quadro);
        } else {
            uint64_t versao = 0;
            const QString quadro = Aparar(c.vRetornoComPortBalanca.ler(versao));
            // Each packet once: the same packet read twice is not a second,
            // equal weight.
            if (primeiro || versao != quadroVisto) {
                quadroVisto = versao;
                if (!quadro.isEmpty()) resultado = LeituraGenerica(quadro);
            }
        }
        primeiro = false;
        if (relogio_->agora() >= prazo) break;
        relogio_->aguardar(c.sinal, vista, prazo);
    }
    c.pesagemAtiva = false;
    return resultado;
}

QString EntradaLeitor::LeituraGenerica(const QString &vString) {
    if (!l_.campos->pesagemAtiva) return {};
    // Reset first, so a failed or skipped reading leaves 0 behind.
    Peso_Gravar_ = 0;
    try {
        cochilar(parametroPeriferico_.TempoEspera);
        objBalanca_.processarString(vString);
        // Stable or not: the cycle takes the last weight before its deadline.
        Peso_Gravar_ = double(objBalanca_.Peso());
        return FloatToStr(Peso_Gravar_);
    } catch (const std::exception &erro) {
        const auto *nosso = dynamic_cast<const Erro *>(&erro);
        const QString texto = QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") +
                              (nosso ? nosso->mensagem() : QString::fromUtf8(erro.what()));
        // Blocks the automation thread until the dialog is confirmed.
        if (l_.erro) l_.erro(texto);
        return {};
    }
}

void EntradaLeitor::Aguardando() {
    if (l_.progresso) l_.progresso(QStringLiteral("ERP Disponível - Aguardando..."));
}

void EntradaLeitor::Sincronizar() {
    if (l_.progresso) l_.progresso(QStringLiteral("Lendo Peso..."));
}

void EntradaLeitor::Parar() {
    // The stop is set before the signal moves, so a woken wait sees parado().
    parada_.pedir();
    l_.campos->sinal.avisar();
}

void EntradaLeitor::DesconectarThread() {
    // After this, LeituraGenerica returns empty for any text still arriving.
    l_.campos->pesagemAtiva = false;
    if (l_.dispositivos) l_.dispositivos->Fechar();
}

} // namespace zelta::estacao
