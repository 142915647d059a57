#pragma once
// Choice of the production label's layout.
namespace zelta::estacao::sql {

// The order item's layout for the product (its reprocessing layout when
// :layout_reprocesso is 'S'), whatever the layout's state.
inline constexpr const char *Q_Layout_Ordem = R"SQL(
SELECT CASE WHEN :layout_reprocesso = 'S' THEN i.id_layout_exp_reprocesso ELSE i.id_layout_exp END AS id_layout_exp,
       i.id_idioma, i.id_layout_exp_reprocesso,
       CASE WHEN :layout_reprocesso = 'S' THEN le.ativo ELSE l.ativo END AS ativo
  FROM zelta_pcp.item_tabela_pcp i
  JOIN zelta_ven.produto p ON p.sequencial_produto = i.sequencial_produto
  LEFT JOIN zelta_ven.layout_exp l ON l.id_layout_exp = i.id_layout_exp
  LEFT JOIN zelta_ven.layout_exp le ON le.id_layout_exp = i.id_layout_exp_reprocesso
 WHERE p.codigo_produto = :codigo_produto
   AND i.id_tabela_pcp = :id_tabela_pcp
)SQL";

// The layout of the product's material.
inline constexpr const char *Q_Layout = R"SQL(
SELECT m.id_layout_exp, l.id_idioma, l.ativo
  FROM zelta_ven.produto p
  JOIN zelta_mat.material m ON m.codigo_material = p.codigo_material
  JOIN zelta_ven.layout_exp l ON l.id_layout_exp = m.id_layout_exp
 WHERE p.codigo_produto = :CODIGO_PRODUTO
)SQL";

} // namespace zelta::estacao::sql
