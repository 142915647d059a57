-- A layout's last use is stamped by every label, and fifty stations print
-- on the same few layouts: each stamp held the layout's row until its own
-- commit reached the disk, and the next station's label waited for it (the
-- label's costliest statement with fifty stations). A row another session
-- holds right now (stamping it with the same plant second, or someone
-- editing the layout, which held every label) is left as it is.
CREATE OR REPLACE PROCEDURE zelta_ven.pkg_layout_exp__setar_data_utilizacao(p_id_layout_exp numeric)
LANGUAGE sql AS $$
    UPDATE zelta_ven.layout_exp l
       SET data_utilizacao = zelta.sysdate()
     WHERE l.id_layout_exp = (SELECT x.id_layout_exp
                                FROM zelta_ven.layout_exp x
                               WHERE x.id_layout_exp = p_id_layout_exp
                                 FOR UPDATE SKIP LOCKED);
$$;
