#pragma once
// The workstation's scales, as the reader-and-scale lines set them up.
namespace zelta::estacao::sql {

// Scale items of the workstation, the default item first (a null `padrao`
// sorts before 1). INDICE numbers the distinct link addresses (port, or
// address:port) from 0 in address order; each item carries its own.
inline constexpr const char *Q_Balanca = R"SQL(
SELECT b.descricao_balanca, b.id_balanca, pb.id_parametro_balanca_item,
       coalesce(pb.porta, pb.ip || CASE WHEN pb.ip_porta IS NOT NULL THEN ':' || pb.ip_porta END) AS porta,
       pb.id_parametro_balanca, x.indice, pb.padrao, p.codigo_empresa, b.nome_modelo_balanca
  FROM zelta_pcp.parametro_balanca_item pb
  JOIN zelta_pcp.balanca b ON b.id_balanca = pb.id_balanca
  JOIN zelta_pcp.parametro_balanca p ON p.id_parametro_balanca = pb.id_parametro_balanca
  LEFT JOIN (SELECT row_number() OVER (ORDER BY g.porta, g.ip_porta, g.ip) - 1 AS indice,
                    coalesce(g.porta, g.ip || CASE WHEN g.ip_porta IS NOT NULL THEN ':' || g.ip_porta END) AS endereco
               FROM (SELECT DISTINCT i.porta, i.ip_porta, i.ip
                       FROM zelta_pcp.parametro_balanca_item i
                       JOIN zelta_pcp.parametro_balanca c ON c.id_parametro_balanca = i.id_parametro_balanca
                      WHERE c.codigo_empresa = :CODIGO_EMPRESA
                        AND c.estacao = :NOME_ESTACAO) g) x
    ON x.endereco = coalesce(pb.porta, pb.ip || CASE WHEN pb.ip_porta IS NOT NULL THEN ':' || pb.ip_porta END)
 WHERE p.codigo_empresa = :CODIGO_EMPRESA
   AND p.estacao = :NOME_ESTACAO
 ORDER BY pb.padrao DESC
)SQL";

// One row per distinct serial port of the workstation's items (items
// without a port form one last group), numbered from 0.
inline constexpr const char *Q_ListaBalanca = R"SQL(
SELECT row_number() OVER (ORDER BY pbi.porta) - 1 AS indice, pbi.porta,
       min(pbi.id_parametro_balanca_item) AS id_parametro_balanca_item
  FROM zelta_pcp.parametro_balanca_item pbi
  JOIN zelta_pcp.parametro_balanca pb ON pb.id_parametro_balanca = pbi.id_parametro_balanca
 WHERE pb.codigo_empresa = :CODIGO_EMPRESA
   AND pb.estacao = :NOME_ESTACAO
 GROUP BY pbi.porta
 ORDER BY pbi.porta
)SQL";

} // namespace zelta::estacao::sql
