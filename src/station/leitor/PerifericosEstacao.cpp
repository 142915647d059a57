#include "station/leitor/PerifericosEstacao.h"

#include "core/Erro.h"
#include "core/TratadorExcecoes.h"
#include "db/Query.h"
#include "peripherals/Aviso.h"
#include "peripherals/ClienteTcp.h"
#include "peripherals/PacoteDados.h"
#include "peripherals/PortaSerial.h"
#include "peripherals/Portas.h"
#include "station/core/ConsultasPerifericos.h"
#include "station/leitor/ManipuladoresPerifericos.h"

#include <QThread>

namespace zelta::estacao {

using namespace perifericos;

namespace {

void avisoAtencao(const QString &texto) { MostrarAviso({TipoAviso::DialogoAviso, QStringLiteral("Aviso"), texto}); }

QString caracter(int32_t codigo) {
    if (codigo <= 0 || codigo > 0xFFFF) return {};
    return QString(QChar(char16_t(codigo)));
}

} // namespace

PerifericosEstacao::PerifericosEstacao(std::shared_ptr<CamposCompartilhados> campos, QString nomeBanco,
                                       QObject *parent)
    : QObject(parent), campos_(std::move(campos)), nomeBanco_(std::move(nomeBanco)) {}

PerifericosEstacao::~PerifericosEstacao() { Fechar(); }

void PerifericosEstacao::VerificarPerifericos(const Registro &linha, const Registro &parametros,
                                              const QString &nomeEstacao) {
    vHabilitado_UE_ = parametros.valor(QStringLiteral("HABILITADO_UE")).toInt32() == 1;
    nomeEstacao_ = nomeEstacao;
    codigoEmpresa_ = linha.valor(QStringLiteral("CODIGO_EMPRESA"));

    db::Query q(nomeBanco_);
    q.setSql(QString::fromUtf8(sql::Q_Balanca));
    q.paramByName(QStringLiteral("NOME_ESTACAO")).setText(nomeEstacao_);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setFloat(codigoEmpresa_.toDouble());
    q.open();
    Q_Balanca_ = LerRegistros(q);
    if (Q_Balanca_.empty()) {
        avisoAtencao(QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
        throw Abortar();
    }
    const Registro &padrao = Q_Balanca_.front();

    ComPortLeitor = new PortaSerial(this);
    DataPacketLeitor = new PacoteDados(this);
    connect(DataPacketLeitor, &PacoteDados::pacote, this,
            [c = campos_](const QString &s) { DataPacketLeitorPacket(*c, s); });
    ComPortBalanca = new PortaSerial(this);
    DataPacketBalanca = new PacoteDados(this);
    connect(DataPacketBalanca, &PacoteDados::pacote, this,
            [c = campos_](const QString &s) { DataPacketBalancaPacket(*c, s); });
    ssClientBalanca = new ClienteTcp(this);
    connect(ssClientBalanca, &ClienteTcp::dadosRecebidos, this,
            [c = campos_](const QString &s) { ssClientBalancaRead(*c, s); });
    // A network scale lost after connecting is not silenced: it reaches the
    // module's error dialog.
    connect(ssClientBalanca, &ClienteTcp::erroConexao, this, [cliente = ssClientBalanca](const QString &erro) {
        TratarExcecao(Erro(QStringLiteral("Erro de comunicação com a balança %1:%2: %3")
                               .arg(cliente->host())
                               .arg(cliente->porta())
                               .arg(erro)));
    });

    const int32_t empresa = codigoEmpresa_.toInt32();
    const int32_t item = padrao.valor(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).toInt32();
    parametroPeriferico_ = CarregaParametrizacaoPeriferico(empresa, nomeEstacao_, item);
    if (parametroPeriferico_.TerminalSemPortaSerial != 0) {
        avisoAtencao(QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique."));
        throw Abortar();
    }
    parametrizado_ = true;

    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    if (parametroPeriferico_.TipoRotinaBalanca == u"G") SetarConfiguracaoBalancaGenerica();
    campos_->pesagemAtiva = false;
    SetarConfiguracaoBalanca();
}

void PerifericosEstacao::CriaListaBalanca() {
    if (listaCriada_) return;
    listaCriada_ = true;
    db::Query q(nomeBanco_);
    q.setSql(QString::fromUtf8(sql::Q_ListaBalanca));
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(codigoEmpresa_.toInt32());
    q.paramByName(QStringLiteral("NOME_ESTACAO")).setText(nomeEstacao_);
    q.open();
    // Each row's item is loaded on its own: the devices are configured from
    // the default item, whatever item the list loaded last.
    for (const Registro &r : LerRegistros(q)) {
        const TParametrizacaoPeriferico item = CarregaParametrizacaoPeriferico(
            codigoEmpresa_.toInt32(), nomeEstacao_, r.valor(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).toInt32());
        if (item.balancaComunicacao == u"S")
            lista_.push_back(new PortaSerial(this));
        else if (item.balancaComunicacao == u"I")
            lista_.push_back(new ClienteTcp(this));
    }
}

QObject *PerifericosEstacao::BalancaDaLista(int index) const {
    if (index < 0 || size_t(index) >= lista_.size())
        throw Erro(QStringLiteral("Índice da lista de balanças fora dos limites (%1).").arg(index));
    return lista_[size_t(index)];
}

void PerifericosEstacao::SetarConfiguracaoLeitor() { AbrirPortaLeitor(ComPortLeitor, DataPacketLeitor, parametroPeriferico_); }

void PerifericosEstacao::SetarConfiguracaoBalancaGenerica() {
    const TParametrizacaoPeriferico &p = parametroPeriferico_;
    objBalanca_.PosicaoCaracterEstabilizacao = int16_t(p.PosicoesInicioEstab);
    objBalanca_.CaracterPesoEstavel = p.CaracterEstab;
    objBalanca_.PosicaoInicioPeso = int16_t(p.PosicoesInicioPeso);
    objBalanca_.TamanhoPeso = int16_t(p.TamanhoString);
    objBalanca_.CasasDecimaisPeso = int16_t(p.NumeroDecimais);
    objBalanca_.UtilizaEstabilizacaoBalanca = int16_t(p.UtilizaEstabilizacaoBalanca);
    objBalanca_.QuantidadeVerificacoesPeso = int16_t(p.QuantidadeVerificacaoPeso);
    objBalanca_.UtilizaProtocoloPrt1 = p.protocoloBalancaPrix == 1;
    objBalanca_.TamanhoBuffer = int16_t(p.TamanhoBuffer);
    objBalanca_.CaracterInicioString = int16_t(p.CaracterInicio);
}

void PerifericosEstacao::SetarConfiguracaoBalanca() {
    TParametrizacaoPeriferico &p = parametroPeriferico_;
    if (p.balancaComunicacao == u"S") {
        FecharPorta(ssClientBalanca);
        const Registro &padrao = Q_Balanca_.front();
        auto *porta = qobject_cast<PortaSerial *>(BalancaDaLista(padrao.valor(QStringLiteral("INDICE")).toInt32()));
        if (!porta) throw Erro(QStringLiteral("O item padrão da balança não é uma porta serial."));
        if (ComPortBalanca && ComPortBalanca != porta) {
            DataPacketBalanca->setComPort(nullptr);
            delete ComPortBalanca;
        }
        ComPortBalanca = porta;
        DataPacketBalanca->setComPort(ComPortBalanca);
        DataPacketBalanca->setStartString(caracter(p.CaracterInicio));
        DataPacketBalanca->setStopString(caracter(p.CaracterFim));
        if (ComPortBalanca->conectado()) ComPortBalanca->fechar();
        AbrirPortaBalanca(ComPortBalanca, p);
        p.id_parametro_balanca_item = Variant(padrao.valor(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).toDouble());
        DetectarPortaSerialBalanca(p, ComPortBalanca);
    } else if (p.balancaComunicacao == u"I") {
        if (ssClientBalanca->ativo()) return;
        FecharPorta(ComPortBalanca);
        AbrirPortaBalanca(ssClientBalanca, p);
        VerificarConexaoBalanca(ssClientBalanca);
    }
}

void PerifericosEstacao::LimparBuffers() {
    if (ComPortLeitor && ComPortLeitor->conectado()) ComPortLeitor->limparBuffers();
    if (ComPortBalanca && ComPortBalanca->conectado()) ComPortBalanca->limparBuffers();
}

void PerifericosEstacao::Fechar() {
    FecharPorta(ComPortLeitor);
    FecharPorta(ComPortBalanca);
    FecharPorta(ssClientBalanca);
}

std::shared_ptr<PerifericosEstacao> CriarPerifericosEstacao(std::shared_ptr<CamposCompartilhados> campos,
                                                            const QString &nomeBanco) {
    return std::shared_ptr<PerifericosEstacao>(new PerifericosEstacao(std::move(campos), nomeBanco),
                                               [](PerifericosEstacao *p) {
                                                   // Qt I/O objects die on the thread they live on.
                                                   if (QThread::currentThread() == p->thread())
                                                       delete p;
                                                   else
                                                       p->deleteLater();
                                               });
}

} // namespace zelta::estacao
