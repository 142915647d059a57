#pragma once
// The production entry of a recorded box and the station's log rows.
namespace zelta::estacao::sql {

inline constexpr const char *Q_ProximoLoteEntrada = R"SQL(
SELECT nextval('zelta_pcp.sq_lote_entrada') AS id_lote_entrada
)SQL";

// Locks the box's order item until the box's transaction ends and reads
// its state ('C': ERROR_0016). Stations recording for one item take their
// turns here, so each counts the entries of those before it.
inline constexpr const char *Q_TravaItem = R"SQL(
SELECT situacao FROM zelta_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = :id_item_tabela_pcp FOR UPDATE
)SQL";

// Whether a pre-label has its production entry (after a recording lost the
// race for it).
inline constexpr const char *Q_PreEtiquetaComEntrada = R"SQL(
SELECT count(*) AS entradas FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = :id_pre_etiqueta
)SQL";

// The production entry of a pre-label and its box number: a box found
// recorded after its database came back gets its label from it.
inline constexpr const char *Q_EntradaDaPreEtiqueta = R"SQL(
SELECT id_lote_entrada, numero_caixa FROM zelta_pcp.lote_entrada WHERE id_pre_etiqueta = :id_pre_etiqueta
)SQL";

// One production entry. The pre-label is unique among entries, so a box
// recorded twice (two stations, a PLC sending again) fails here. The id,
// the label's date and the movement's species may be left null: they are
// then taken here, in the same round trip (the id from the sequence, the
// time the entry is written, the species of :tipo_movimento), and returned.
inline constexpr const char *Q_InsereLoteEntrada = R"SQL(
INSERT INTO zelta_pcp.lote_entrada
       (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento,
        especie_movimento, data_validade, quantidade, tipo_embalagem, tara_total, estorno, segunda_via,
        reprocessamento, reimpressao, producao, liberado, codigo_almoxarifado, tara_embalagem, tara_caixa,
        data_etiqueta, usuario_criacao, id_idioma, data_impressa, sexo, origem, nome_terminal,
        id_tabela_pcp, id_item_tabela_pcp, id_parametro_lote, id_linha_producao, codigo_sif,
        utiliza_processo_producao, peso_recipiente, qtde_vara, tara_total_vara, id_ordem_venda,
        data_abate, peso_padrao_real, id_processo, id_pre_etiqueta)
VALUES (coalesce(:id_lote_entrada, nextval('zelta_pcp.sq_lote_entrada')), :numero_caixa, :data_producao,
        :sequencial_produto, :peso, :tipo_movimento,
        coalesce(:especie_movimento, (SELECT m.codigo_especie FROM zelta_mat.tipo_movimentacao m
                                       WHERE m.codigo_tipo_movimentacao = :tipo_movimento)),
        :data_validade, :quantidade, :tipo_embalagem, :tara_total, 0, 0,
        :reprocessamento, :reimpressao, 1, 0, :codigo_almoxarifado, :tara_embalagem, :tara_caixa,
        coalesce(:data_etiqueta, zelta.sysdate()), upper(session_user), :id_idioma, :data_impressa, :sexo, :origem, :nome_terminal,
        :id_tabela_pcp, :id_item_tabela_pcp, :id_parametro_lote, :id_linha_producao, :codigo_sif,
        0, 0, 0, 0, :id_ordem_venda,
        :data_abate, nullif(:peso_padrao_real::numeric, 0), nullif(:id_processo::numeric, 0), :id_pre_etiqueta)
RETURNING id_lote_entrada, especie_movimento, data_etiqueta
)SQL";

// One log row, its id drawn from the sequence in the same round trip
// (RETURNING it); origem_automatica keeps its default (1, shown by the
// window).
inline constexpr const char *Q_InsereProducao_Automatica = R"SQL(
INSERT INTO zelta_pcp.producao_automatica
       (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,
        data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp)
VALUES (nextval('zelta_pcp.sq_producao_automatica'), :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada,
        :data_producao, zelta.sysdate(), upper(session_user), :string_plc, :mensagem_erro, :id_tabela_pcp)
RETURNING id_producao_automatica
)SQL";

} // namespace zelta::estacao::sql
