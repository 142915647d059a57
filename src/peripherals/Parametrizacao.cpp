/*
 * Builds one SELECT over the workstation's scale header, its scale items and each item's model,
 * binds station, company and item, and copies the first row found into a
 * TParametrizacaoPeriferico. Per column, montarSql decides where a value comes from: the item with
 * the header or the model as fallback, the header alone, or the item alone. Because of this, a
 * header without any item still yields a row. The loader then converts each column with small
 * readers (text, upper-cased text, integers, whole numbers without fraction, a first character,
 * enumerations) into the matching field.
 */
#include "peripherals/Parametrizacao.h"

#include "db/Query.h"

#include <cmath>

namespace zelta::perifericos {

namespace {

// Item columns that fall back to the header's column of the same name.
const char *const kColunasItemOuCabecalho[] = {
    "ARMAZENA_BUFFER", "PORTA", "SLEEP", "CARACTER_ESTAB", "CARACTER_ZERADA", "MASCARA_STRING_PESO",
    "UTILIZA_ESTABILIZACAO_BALANCA", "TAMANHO_STRING", "NUMERO_DECIMAIS", "INICIO_STRING", "FIM_STRING",
    "POSICOES_PESO", "POSICOES_ESTAB", "QUANTIDADE_VERIFICACAO_PESO", "VARIACAO_VERIFICACAO_PESO",
    "BITS_SEGUNDOS", "BITS_DADOS", "BITS_PARADA", "PARIDADE", "CONTROLE_FLUXO", "INTERVALO_PESO",
};

// Item columns that fall back to the scale model's column.
const char *const kColunasItemOuModelo[] = {
    "FORMA_ENVIO_PESO", "POSICAO_INICIO_SEQ_PESAGEM", "TAMANHO_SEQ_PESAGEM",
};

// Header columns, read as they stand with no fallback.
const char *const kColunasCabecalho[] = {
    "UTILIZA_ESTABILIZACAO_BALANCAO", "PORTA_LEITOR", "TIPO_LEITOR", "STRING_INICIO_LEITOR",
    "STRING_FIM_LEITOR", "BITS_SEGUNDOS_LEITOR", "BITS_DADOS_LEITOR", "BITS_PARADA_LEITOR", "PARIDADE_LEITOR",
    "CONTROLE_FLUXO_LEITOR", "ENVIAR_FEEDBACK_LEITOR_SERIAL", "ATIVA_LEITOR_2", "PORTA_LEITOR_2",
    "TIPO_LEITOR_2", "STRING_INICIO_LEITOR_2", "STRING_FIM_LEITOR_2", "BITS_SEGUNDOS_LEITOR_2",
    "BITS_DADOS_LEITOR_2", "BITS_PARADA_LEITOR_2", "PARIDADE_LEITOR_2", "CONTROLE_FLUXO_LEITOR_2",
    "ENV_FEEDBACK_LEITOR_SERIAL_2", "PORTA_LEITOR_PH", "TIPO_LEITOR_PH", "BITS_SEGUNDOS_LEITOR_PH",
    "BITS_DADOS_LEITOR_PH", "BITS_PARADA_LEITOR_PH", "PARIDADE_LEITOR_PH", "CONTROLE_FLUXO_LEITOR_PH",
    "UTILIZA_LEITOR_PH", "STRING_INICIO_LEITOR_PH", "STRING_FIM_LEITOR_PH", "TAMANHO_MEDICAO_PH",
    "POSICAO_INICIO_MEDICAO_PH", "NUMERO_DECIMAIS_MEDICAO_PH", "USA_SPOOL_IMPRESSAO_ETIQUETA",
    "TERMINAL_SEM_PORTA_SERIAL", "UTILIZA_RFID", "EQUIP_CLAS_CONFIRMACAO_AUTO", "EQUIP_CLAS_CARC_INI_STR",
    "EQUIP_CLAS_CARC_FIM_STR", "EQUIP_CLAS_PORTA", "EQUIP_CLAS_BITS_SEGUNDOS", "EQUIP_CLAS_BITS_DADOS",
    "EQUIP_CLAS_BITS_PARADA", "EQUIP_CLAS_PARIDADE", "EQUIP_CLAS_CONTROLE_FLUXO",
    "EQUIP_CLAS_INICIO_TOUCINHO", "EQUIP_CLAS_TAMANHO_TOUCINHO", "EQUIP_CLAS_INICIO_LOMBO",
    "EQUIP_CLAS_TAMANHO_LOMBO", "EQUIP_CLAS_INICIO_PCM", "EQUIP_CLAS_TAMANHO_PCM",
    "TROCAR_PROD_BALANCA_ZERADA", "PORTA_IMPRESSORA_1", "PORTA_IMPRESSORA_2", "TERMINAL_DIF",
    "ID_PARAMETRO_BALANCA",
};

// Item-only columns; they read as null when the left join finds no item row.
const char *const kColunasItem[] = {
    "COMANDO_LEITURA_BALANCA", "PROTOCOLO_CAPTURA_PESO", "COMUNICACAO", "IP", "IP_PORTA",
    "DETECTAR_PORTA_SERIAL", "ID_PARAMETRO_BALANCA_ITEM",
};

// Assembles the column list from the four tables above, each column aliased to its own name, which
// is the name CarregaParametrizacaoPeriferico looks up with fieldByName.
QString montarSql(bool itemInformado) {
    QStringList colunas;
    // The model name falls back to the header's BALANCA column, the routine to 'G', and the buffer
    // size to 0 when no item row is joined.
    colunas << QStringLiteral("COALESCE(B.NOME_MODELO_BALANCA,P.BALANCA) NOME_MODELO_BALANCA")
            << QStringLiteral("COALESCE(B.ROTINA,'G') ROTINA")
            << QStringLiteral("COALESCE(PBI.TAMANHO_BUFFER,0) TAMANHO_BUFFER");
    // COALESCE takes the item's value when it is not null, else the header's: an item with PORTA
    // null uses the header's PORTA.
    for (const char *c : kColunasItemOuCabecalho)
        colunas << QStringLiteral("COALESCE(PBI.%1,P.%1) %1").arg(QLatin1String(c));
    for (const char *c : kColunasItemOuModelo)
        colunas << QStringLiteral("COALESCE(PBI.%1,B.%1) %1").arg(QLatin1String(c));
    for (const char *c : kColunasCabecalho) colunas << QStringLiteral("P.%1").arg(QLatin1String(c));
    for (const char *c : kColunasItem) colunas << QStringLiteral("PBI.%1").arg(QLatin1String(c));

    QString sql = QStringLiteral("SELECT /*ROTINASBALANCA*/\n       ") + colunas.join(QStringLiteral(",\n       "));
    // Left joins keep the header row when no item or model matches, and station and company pick
    // the header. In the default form, COALESCE(PBI.PADRAO,1) = 1 passes items marked 1 and the
    // bare header, and the self-comparison of :ITEM_BALANCA is true for any non-null value, so it
    // filters nothing.
    sql += QStringLiteral(
        "\n  FROM ZELTA_PCP.PARAMETRO_BALANCA P"
        "\n  LEFT JOIN ZELTA_PCP.PARAMETRO_BALANCA_ITEM PBI ON P.ID_PARAMETRO_BALANCA = PBI.ID_PARAMETRO_BALANCA"
        "\n  LEFT JOIN ZELTA_PCP.BALANCA B ON PBI.ID_BALANCA = B.ID_BALANCA"
        "\n WHERE P.ESTACAO = :NOME_ESTACAO"
        "\n   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA");
    // Both forms carry the same three parameters.
    if (itemInformado)
        sql += QStringLiteral("\n   AND PBI.ID_PARAMETRO_BALANCA_ITEM = :ITEM_BALANCA");
    else
        sql += QStringLiteral("\n   AND COALESCE(PBI.PADRAO,1) = 1"
                              "\n   AND :ITEM_BALANCA = :ITEM_BALANCA");
    return sql;
}

// The first character only (empty stays empty).
QString primeiroCaracter(const QString &s) { return s.left(1); }

// A whole number read from a column that may hold a fraction: the fraction
// is dropped.
double inteiroSemFracao(const db::Field &f) {
    if (f.isNull()) return 0;
    // std::trunc drops the fraction toward zero: 2.7 gives 2 and -2.7 gives -2.
    return std::trunc(f.asFloat());
}

} // namespace

// ItemBalanca 0 picks the item by its default flag; any other value selects that item exactly.
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(int32_t CodigoEmpresa, const QString &NomeEstacao,
                                                          int32_t ItemBalanca) {
    TParametrizacaoPeriferico r;

    db::Query q;
    q.setSql(montarSql(ItemBalanca != 0));
    q.paramByName(QStringLiteral("NOME_ESTACAO")).setText(NomeEstacao);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(CodigoEmpresa);
    // ITEM_BALANCA is bound in both forms, since the default form still names it.
    q.paramByName(QStringLiteral("ITEM_BALANCA")).setInteger(ItemBalanca);
    q.open();
    // With no row, the result keeps Parametrizado false and every field keeps its default from the
    // struct.
    if (q.eof()) return r;

    // Each reader looks the column up by name on the current row, the first one. With more than
    // one default item, the rows after the first are not read.
    auto f = [&q](const char *nome) { return q.fieldByName(QLatin1String(nome)); };
    auto txt = [&f](const char *nome) { return f(nome).asString(); };
    // Upper-cased text, used for model, routine and port names; ResolverDispositivo later finds
    // the device whatever its case.
    auto up = [&f](const char *nome) { return f(nome).asString().toUpper(); };
    auto i32 = [&f](const char *nome) { return f(nome).asInteger(); };
    auto i16 = [&f](const char *nome) { return int16_t(f(nome).asInteger()); };
    auto dbl = [&f](const char *nome) { return f(nome).asFloat(); };
    // True only for exactly 1; any other value reads as false.
    auto um = [&f](const char *nome) { return f(nome).asInteger() == 1; };
    auto flutuante = [&f](const char *nome) { return Variant(f(nome).asFloat()); };

    // Set as soon as a row exists, whatever its columns hold.
    r.Parametrizado = true;
    r.ArmazenaBuffer = um("ARMAZENA_BUFFER");
    r.Balanca = up("NOME_MODELO_BALANCA");
    r.TipoRotinaBalanca = up("ROTINA");
    r.PortaComunicacao = up("PORTA");
    r.TempoEspera = i32("SLEEP");
    // Only the first character of the stored text is kept; an empty column stays empty.
    r.CaracterEstab = primeiroCaracter(txt("CARACTER_ESTAB"));
    r.CaracterOsc = primeiroCaracter(txt("CARACTER_ZERADA"));
    r.MascaraStringPeso = txt("MASCARA_STRING_PESO");
    r.UtilizaEstabilizacaoBalanca = i32("UTILIZA_ESTABILIZACAO_BALANCA");
    // UTILIZA_ESTABILIZACAO_BALANCA follows the item-or-header rule, while this BALANCAO column is
    // the header's own.
    r.UtilizaEstabilizacaoBalancao = i32("UTILIZA_ESTABILIZACAO_BALANCAO");
    r.TamanhoBuffer = i32("TAMANHO_BUFFER");
    r.TamanhoString = i32("TAMANHO_STRING");
    r.NumeroDecimais = i32("NUMERO_DECIMAIS");
    r.CaracterInicio = i32("INICIO_STRING");
    r.CaracterFim = i32("FIM_STRING");
    r.PosicoesInicioPeso = i32("POSICOES_PESO");
    r.PosicoesInicioEstab = i32("POSICOES_ESTAB");
    r.QuantidadeVerificacaoPeso = i32("QUANTIDADE_VERIFICACAO_PESO");
    // Any fraction in the stored variation is dropped.
    r.VariacaoVerificacaoPeso = inteiroSemFracao(f("VARIACAO_VERIFICACAO_PESO"));
    r.BitsSegundos = i32("BITS_SEGUNDOS");
    r.BitsDados = i32("BITS_DADOS");
    // Stop bits are kept as a float here, so 1.5 survives.
    r.BitsParada = dbl("BITS_PARADA");
    r.Paridade = ParidadeDeTexto(txt("PARIDADE"));
    r.ControleFluxo = ControleFluxoDeTexto(txt("CONTROLE_FLUXO"));
    r.IntervaloPeso = i32("INTERVALO_PESO");

    r.PortaComunicacaoLeitor = up("PORTA_LEITOR");
    r.TipoLeitor = txt("TIPO_LEITOR");
    r.StringInicioLeitor = txt("STRING_INICIO_LEITOR");
    r.StringFimLeitor = txt("STRING_FIM_LEITOR");
    r.BitsSegundosLeitor = i32("BITS_SEGUNDOS_LEITOR");
    r.BitsDadosLeitor = i32("BITS_DADOS_LEITOR");
    r.BitsParadaLeitor = dbl("BITS_PARADA_LEITOR");
    r.ParidadeLeitor = ParidadeDeTexto(txt("PARIDADE_LEITOR"));
    r.ControleFluxoLeitor = ControleFluxoDeTexto(txt("CONTROLE_FLUXO_LEITOR"));
    r.EnviarFeedBackLeitorSerial = i32("ENVIAR_FEEDBACK_LEITOR_SERIAL");

    // These three fall back to the model's column instead of the header's.
    r.FormaEnvioPeso = i32("FORMA_ENVIO_PESO");
    r.PosicaoInicioIndicadorPesagem = i32("POSICAO_INICIO_SEQ_PESAGEM");
    r.TamanhoIndicadorPesagem = i32("TAMANHO_SEQ_PESAGEM");

    r.AtivaLeitor2 = i32("ATIVA_LEITOR_2");
    r.PortaComunicacaoLeitor2 = up("PORTA_LEITOR_2");
    r.TipoLeitor2 = txt("TIPO_LEITOR_2");
    r.StringInicioLeitor2 = txt("STRING_INICIO_LEITOR_2");
    r.StringFimLeitor2 = txt("STRING_FIM_LEITOR_2");
    r.BitsSegundosLeitor2 = i32("BITS_SEGUNDOS_LEITOR_2");
    r.BitsDadosLeitor2 = i32("BITS_DADOS_LEITOR_2");
    r.BitsParadaLeitor2 = dbl("BITS_PARADA_LEITOR_2");
    r.ParidadeLeitor2 = ParidadeDeTexto(txt("PARIDADE_LEITOR_2"));
    r.ControleFluxoLeitor2 = ControleFluxoDeTexto(txt("CONTROLE_FLUXO_LEITOR_2"));
    r.EnviarFeedBackLeitorSerial2 = i32("ENV_FEEDBACK_LEITOR_SERIAL_2");

    r.PortaComunicacaoLeitorPH = up("PORTA_LEITOR_PH");
    r.TipoLeitorPH = txt("TIPO_LEITOR_PH");
    r.BitsSegundosLeitorPH = i32("BITS_SEGUNDOS_LEITOR_PH");
    r.BitsDadosLeitorPH = i32("BITS_DADOS_LEITOR_PH");
    r.BitsParadaLeitorPH = dbl("BITS_PARADA_LEITOR_PH");
    r.ParidadeLeitorPH = ParidadeDeTexto(txt("PARIDADE_LEITOR_PH"));
    r.ControleFluxoLeitorPH = ControleFluxoDeTexto(txt("CONTROLE_FLUXO_LEITOR_PH"));
    r.TerminalPossuiLeitorPH = i32("UTILIZA_LEITOR_PH");
    r.StringInicioLeitorPH = txt("STRING_INICIO_LEITOR_PH");
    r.StringFimLeitorPH = txt("STRING_FIM_LEITOR_PH");
    r.TamanhoMedicaoPH = i32("TAMANHO_MEDICAO_PH");
    r.PosicaoInicioMedicaoPH = i32("POSICAO_INICIO_MEDICAO_PH");
    r.NumeroDecimaisMedicaoPH = i32("NUMERO_DECIMAIS_MEDICAO_PH");

    r.UsaSpoolImpressaoEtiqueta = um("USA_SPOOL_IMPRESSAO_ETIQUETA");
    r.TerminalSemPortaSerial = i32("TERMINAL_SEM_PORTA_SERIAL");
    r.utilizaRFID = i32("UTILIZA_RFID");

    r.EquipClasConfirmacaoAuto = um("EQUIP_CLAS_CONFIRMACAO_AUTO");
    r.EquipClasCarcIniStr = txt("EQUIP_CLAS_CARC_INI_STR");
    r.EquipClasCarcFimStr = txt("EQUIP_CLAS_CARC_FIM_STR");
    r.EquipClasPortaComunicacao = up("EQUIP_CLAS_PORTA");
    r.EquipClasBitsSegundos = i32("EQUIP_CLAS_BITS_SEGUNDOS");
    r.EquipClasBitsDados = i32("EQUIP_CLAS_BITS_DADOS");
    r.EquipClasBitsParada = inteiroSemFracao(f("EQUIP_CLAS_BITS_PARADA"));
    r.EquipClasParidade = ParidadeDeTexto(txt("EQUIP_CLAS_PARIDADE"));
    r.EquipClasControleFluxo = ControleFluxoDeTexto(txt("EQUIP_CLAS_CONTROLE_FLUXO"));
    // The classification positions and sizes are cut to 16 bits.
    r.PosicaoInicialToucinho = i16("EQUIP_CLAS_INICIO_TOUCINHO");
    r.TamanhoToucinho = i16("EQUIP_CLAS_TAMANHO_TOUCINHO");
    r.PosicaoInicialLombo = i16("EQUIP_CLAS_INICIO_LOMBO");
    r.TamanhoLombo = i16("EQUIP_CLAS_TAMANHO_LOMBO");
    r.PosicaoCarneMagra = i16("EQUIP_CLAS_INICIO_PCM");
    r.TamanhoCarneMagra = i16("EQUIP_CLAS_TAMANHO_PCM");

    // COMANDO_LEITURA_BALANCA and PROTOCOLO_CAPTURA_PESO are item-only columns;
    // PROTOCOLO_CAPTURA_PESO fills both protocoloBalancaPrix and protocoloCapturaPeso.
    r.ComandoLeituraPrix = i16("COMANDO_LEITURA_BALANCA");
    r.protocoloBalancaPrix = i16("PROTOCOLO_CAPTURA_PESO");
    r.trocarProdBalancaZerada = i16("TROCAR_PROD_BALANCA_ZERADA");
    r.protocoloCapturaPeso = i16("PROTOCOLO_CAPTURA_PESO");
    r.portaImpressora1 = txt("PORTA_IMPRESSORA_1");
    r.portaImpressora2 = txt("PORTA_IMPRESSORA_2");
    r.balancaComunicacao = txt("COMUNICACAO");
    r.balancaIP = txt("IP");
    // The cast to uint16_t keeps 50000 as 50000; values above 65535 wrap modulo 65536.
    r.balancaIpPorta = uint16_t(f("IP_PORTA").asInteger());
    r.terminalDIF = i16("TERMINAL_DIF");
    r.detectar_porta_serial = i16("DETECTAR_PORTA_SERIAL");
    // Both identifiers are read as floats wrapped in Variant, replacing the struct's integer
    // Variant defaults.
    r.id_parametro_balanca_item = flutuante("ID_PARAMETRO_BALANCA_ITEM");
    r.id_parametro_balanca = flutuante("ID_PARAMETRO_BALANCA");
    return r;
}

} // namespace zelta::perifericos
