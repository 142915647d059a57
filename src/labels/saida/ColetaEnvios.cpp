#include "labels/saida/ColetaEnvios.h"

namespace zelta::etiquetas {
namespace {

thread_local ColetaEnvios *t_coleta = nullptr;

} // namespace

ColetaEnvios::ColetaEnvios() : anterior_(t_coleta) { t_coleta = this; }

ColetaEnvios::~ColetaEnvios() { t_coleta = anterior_; }

void ColetaEnvios::Registrar(EnvioEtiqueta envio) {
    if (!t_coleta) return;
    if (envio.paginaCodigo.isEmpty()) envio.paginaCodigo = t_coleta->pagina_.isEmpty() ? QStringLiteral("Latin-1") : t_coleta->pagina_;
    envio.idLayout = t_coleta->layout_;
    envio.resolucao = t_coleta->resolucao_;
    t_coleta->envios.push_back(std::move(envio));
}

void ColetaEnvios::Registrar(const QByteArray &conteudo, char tipo, const QString &pagina, const QString &porta,
                             bool enviada, const QString &mensagem) {
    if (t_coleta) Registrar(EnvioEtiqueta{conteudo, tipo, pagina, porta, enviada, mensagem});
}

void ColetaEnvios::AnotarLayout(double idLayout) {
    if (!t_coleta) return;
    t_coleta->layout_ = idLayout;
    t_coleta->resolucao_.clear();
    t_coleta->pagina_.clear();
}

void ColetaEnvios::AnotarResolucao(const QString &resolucao) {
    if (t_coleta) t_coleta->resolucao_ = resolucao;
}

void ColetaEnvios::AnotarPagina(const QString &pagina) {
    if (t_coleta) t_coleta->pagina_ = pagina;
}

} // namespace zelta::etiquetas
