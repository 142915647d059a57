#include "labels/campos/TipoColuna.h"

namespace zelta::etiquetas {

// Every column kind a data statement gives here has a conversion or an error:
// a field never goes missing in silence. The layouts were written for a
// server whose numbers were all one type and whose dates held the time, so
// every number and every date of ours converts as those did:
//
//   int2, int4, int8              Numero  integer columns
//   float4, float8                Numero  floating columns
//   numeric (any precision/scale) Numero  the ERP's NUMBER columns, weights
//                                         with a scale too
//   money                         Numero  through numeric (to_char of 0060)
//   date, timestamp, timestamptz  Data    CURRENT_DATE and ::date included
//   text, varchar, bpchar, name   Texto   string and memo columns (name: the
//                                         server's own identifiers, e.g.
//                                         current_user)
//   anything else (bool, time,    Nenhum  no picture or padding of the
//   interval, bytea, uuid, json…)         layouts' fits: the field raises
TipoColuna tipoColuna(Oid tipo) {
    switch (tipo) {
    case 20:   // int8
    case 21:   // int2
    case 23:   // int4
    case 700:  // float4
    case 701:  // float8
    case 790:  // money
    case 1700: // numeric
        return TipoColuna::Numero;
    case 1082: // date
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
