#include "db/NamedParams.h"

#include <gtest/gtest.h>

using zelta::db::parseNamedParams;

TEST(NamedParams, MarkersBecomePositional) {
    struct Caso {
        const char *entrada;
        const char *sql;
        std::vector<std::string> nomes;
    };
    const Caso casos[] = {
        {"select :a, :b from t", "select $1, $2 from t", {"a", "b"}},
        {"where x = :1", "where x = $1", {"1"}},
        // A name used twice binds once, whatever its case.
        {"decode(:rep,'S',a,b), decode(:REP,'S',c,d)", "decode($1,'S',a,b), decode($1,'S',c,d)", {"rep"}},
        {":id_layout_exp)", "$1)", {"id_layout_exp"}},
        {"x=:a$b#c+1", "x=$1+1", {"a$b#c"}},
        // Casts, assignments and lone colons are not markers.
        {"select :v::regclass, a::text", "select $1::regclass, a::text", {"v"}},
        {"v := 1; x : y", "v := 1; x : y", {}},
        {"a:", "a:", {}},
        // Literals, identifiers and comments keep their colons.
        {"select ':x', 'it''s :y', :z", "select ':x', 'it''s :y', $1", {"z"}},
        {"select E'\\':x', :z", "select E'\\':x', $1", {"z"}},
        {"select \":x\"\"y\", :z", "select \":x\"\"y\", $1", {"z"}},
        {"-- :x\nselect :y", "-- :x\nselect $1", {"y"}},
        {"/* :x /* :y */ :z */ :w", "/* :x /* :y */ :z */ $1", {"w"}},
        {"do $$ begin v := :x; end $$; select :y", "do $$ begin v := :x; end $$; select $1", {"y"}},
        {"select $f$ :x $f$, :y", "select $f$ :x $f$, $1", {"y"}},
        {"select a$b, :y", "select a$b, $1", {"y"}},
        // Unterminated constructs swallow the rest instead of failing.
        {"select ':x", "select ':x", {}},
        {"select /* :x", "select /* :x", {}},
        {"select $$ :x", "select $$ :x", {}},
        {"", "", {}},
        // Text beyond ASCII passes through untouched.
        {"select 'ação' where n = :nome", "select 'ação' where n = $1", {"nome"}},
    };
    for (const auto &c : casos) {
        const auto r = parseNamedParams(c.entrada);
        EXPECT_EQ(r.sql, c.sql) << c.entrada;
        EXPECT_EQ(r.names, c.nomes) << c.entrada;
    }
}
