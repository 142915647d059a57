#pragma once
// What the run's tests on clusters of their own share: the run's context for
// a demo line, the demo workstation pointed at a PLC simulator, the counts
// a box leaves behind, and stages that hold a box at its order step.
#include "db/Query.h"
#include "station/ciclo/RegistroLog.h"
#include "station/core/ConsultasJanela.h"
#include "station/core/ExecucaoAutomacao.h"
#include "station/etapas/EtapasEstacao.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace zelta::teste {

// A run's context for a line, with the company's parameters as the window
// hands them over.
inline estacao::ContextoExecucao contextoDaLinha(int idLinha) {
    estacao::ContextoExecucao c;
    db::Query q;
    q.setSql(QStringLiteral("SELECT * FROM zelta_pcp.linha_producao WHERE id_linha_producao = :id"));
    q.paramByName(QStringLiteral("id")).setInteger(idLinha);
    q.open();
    c.linha = estacao::LerRegistros(q).front();
    db::Query par;
    par.setSql(QString::fromUtf8(estacao::sql::Q_Parametros));
    par.paramByName(QStringLiteral("codigo_empresa")).setValue(c.linha.valor(QStringLiteral("CODIGO_EMPRESA")));
    par.open();
    c.parametros = estacao::LerRegistros(par).front();
    c.nomeEstacao = QStringLiteral("ESTACAO-DEMO");
    return c;
}

// The demo workstation reads its PLC at this endpoint.
inline void apontarClpDemo(const std::string &endpoint) {
    db::Query q;
    q.setSql(QStringLiteral("UPDATE zelta_pcp.parametro_balanca SET plc_tag_server = :s WHERE estacao = 'ESTACAO-DEMO'"));
    q.paramByName(QStringLiteral("s")).setText(QString::fromStdString(endpoint));
    q.execSql();
}

// The PLC string of a box of the demo's first product on the PLC line.
inline std::string caixaPlc(qint64 preEtiqueta) { return "000040101" + std::to_string(preEtiqueta) + "01%05%21400g"; }

// `sql` counts rows of pre-label :p (and, if it says so, message :m, the
// success text).
inline int contarDaPreEtiqueta(const QString &sql, qint64 preEtiqueta) {
    db::Query q;
    q.setSql(sql);
    q.paramByName(QStringLiteral("p")).setInteger(preEtiqueta);
    if (sql.contains(QStringLiteral(":m")))
        q.paramByName(QStringLiteral("m")).setText(QString::fromUtf8(estacao::kMensagemSucesso));
    q.open();
    return q.field(0).value().toInt32();
}
inline int linhasNoLog(qint64 p) {
    return contarDaPreEtiqueta(
        QStringLiteral("SELECT count(*)::int FROM zelta_pcp.producao_automatica WHERE id_pre_etiqueta = :p"), p);
}
inline int sucessosNoLog(qint64 p) {
    return contarDaPreEtiqueta(
        QStringLiteral("SELECT count(*)::int FROM zelta_pcp.producao_automatica WHERE id_pre_etiqueta = :p "
                       "AND mensagem_erro = :m"),
        p);
}
inline int entradasDa(qint64 p) {
    return contarDaPreEtiqueta(
        QStringLiteral("SELECT count(*)::int FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = :p"), p);
}

// The station's stages; once armed, the next box that reaches its order
// step is held there until released (one box per arming).
class Retencao : public estacao::EtapasEstacao {
public:
    using EtapasEstacao::EtapasEstacao;
    estacao::Resultado<estacao::OrdemProduto> OrdemEProduto(const QString &codigo,
                                                            const estacao::PreEtiquetaCaixa &preEtiqueta,
                                                            const estacao::ProcessoCaixa &processo,
                                                            estacao::ContextoCiclo &contexto) override {
        {
            std::unique_lock l(m_);
            if (armada_) {
                armada_ = false;
                dentro_ = true;
                cv_.notify_all();
                cv_.wait(l, [this] { return solta_; });
            }
        }
        return EtapasEstacao::OrdemEProduto(codigo, preEtiqueta, processo, contexto);
    }
    void armar() {
        std::lock_guard l(m_);
        armada_ = true;
    }
    bool entrou() {
        std::lock_guard l(m_);
        return dentro_;
    }
    void soltar() {
        std::lock_guard l(m_);
        solta_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool armada_ = false, dentro_ = false, solta_ = false;
};

} // namespace zelta::teste
