#include "labels/campos/TipoColuna.h"

namespace zelta::etiquetas {

// The layouts were written against a driver that typed columns as integer,
// floating, date-time, string or memo fields and formatted only those; small
// integers, BCD, date-only and wide-string fields gave no expression. Our
// equivalents:
//
//   int4, int8                    Numero  integer fields
//   float4, float8                Numero  floating fields
//   numeric (any precision/scale) Numero  every ERP NUMBER column is numeric
//                                         here, weights with a scale too;
//                                         taking a scale as BCD would silence
//                                         every weight field
//   timestamp, timestamptz        Data    date-time fields (the ERP's DATE
//                                         holds the time of day)
//   text, varchar, bpchar, name   Texto   string and memo fields (name: the
//                                         server's own identifiers, e.g.
//                                         current_user)
//   int2                          Nenhum  small integer
//   money                         Nenhum  stands for BCD: a fixed-point
//                                         decimal that to_char does not take
//   date                          Nenhum  date only
//   anything else (bool, time,    Nenhum  no field kind the layouts formatted;
//   interval, bytea, uuid, json…)         wide strings have no type of their
//                                         own here (all text is in the
//                                         database's encoding)
TipoColuna tipoColuna(Oid tipo) {
    switch (tipo) {
    case 20:   // int8
    case 23:   // int4
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return TipoColuna::Numero;
    case 1114: // timestamp
    case 1184: // timestamptz
        return TipoColuna::Data;
    case 19:   // name
    case 25:   // text
    case 1042: // bpchar
    case 1043: // varchar
        return TipoColuna::Texto;
    default: return TipoColuna::Nenhum;
    }
}

} // namespace zelta::etiquetas
