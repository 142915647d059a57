#pragma once
// OPC names of the conveyor's PLC for one workstation.
namespace zelta::estacao::sql {

inline constexpr const char *Q_ParametrosPLC = R"SQL(
SELECT plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1
  FROM zelta_pcp.parametro_balanca
 WHERE codigo_empresa = :codigo_empresa
   AND estacao = :estacao
)SQL";

} // namespace zelta::estacao::sql
