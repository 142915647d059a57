#pragma once
// One label request: what a run of labels for one box prints, and where.
// A request leaves every field it does not use at zero, false, empty or null.
//
// Only the fields this module's requests and print step use are here. The
// request stages that no request of the module selects (validation before
// printing, recording an entry, shelves, slaughter-lot booking, second-copy
// and classification marks, internal labels, yield checks) have neither
// fields nor code: a run numbers and prints, nothing else.
#include "core/Variant.h"

#include <QString>
#include <memory>

namespace zelta::etiquetas {

class AcompanhamentoEtiquetas;

struct TEtiqueta {
    // What the run does.
    bool imprimeTesteira = false;
    int qtdEtiquetas = 0;               // zero or less: one
    bool usaSpoolImpressora = false;    // legacy files through the spooler; no printing lock
    QString portaImpressora;
    double idLayoutImpressao = 0;
    double idLayoutImpressaoSecundaria = 0; // 0: none
    QString sqlFixaImpressao;           // replaces the layout's own SELECT
    QString dataBaseName;               // empty: "data_base"

    // The box.
    QString numeroCaixa;                // "ISENTO" (any case): never numbered
    QString codigoFabricaCodBar;        // filled by the box numbering
    double idLinhaProducao = 0;
    Variant codigoEmpresa;
    QString codigoProduto;
    double sequencialProduto = 0;
    Variant idTabelaPcp;
    Variant idItemTabelaPcp;
    Variant idLoteEntrada;
    Variant idIdioma;
    double numeroLote = 0;
    int qtdPC = 0;
    double pesoLiquido = 0;
    double pesoBruto = 0;
    double taraEmbalagem = 0;
    double taraCaixa = 0;
    Variant dataProducao;
    Variant dataImpressa;
    Variant dataValidade;
    Variant dataAbate;

    // Label parameters other screens fill; the station leaves them empty.
    Variant codigoCliente;
    Variant codigoProdutoSimilar;
    Variant sequencialProdutoSimilar;
    Variant idCarcacaPesagem;
    QString cracha;
    Variant idPallet;
    Variant idGancheira;
    int banda = 0;
    QString rastreabilidade;

    // The label archive: what each label belongs to. Without `arquivar`
    // the run's sends are not kept.
    bool arquivar = false;
    Variant arquivoIdLoteEntrada; // a production label's entry
    Variant arquivoIdLog;         // an error label's log row

    // Set by the run.
    int iteracaoEtiquetas = 0;
    bool retornoValidacaoTesteira = false;

    // Progress and refresh hooks of the requesting screen; none: skipped.
    std::shared_ptr<AcompanhamentoEtiquetas> acompanhamento;
};

} // namespace zelta::etiquetas
