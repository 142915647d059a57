-- Number formatting with the ERP's third argument, as the field layouts of
-- the older label kind write it:
--     TO_CHAR(valor, '990D000', 'NLS_NUMERIC_CHARACTERS='',.''')
-- The first character after the '=' is the decimal mark that D prints, the
-- second the group mark that G prints, whatever the server's locale. A
-- picture without D or G is formatted as the two-argument form does (its
-- '.' and ',' are fixed marks). It lives in public so that the layouts'
-- unqualified call finds it; the built-in to_char has no three-argument form.
CREATE FUNCTION public.to_char(p_valor numeric, p_formato text, p_nls text) RETURNS text
LANGUAGE plpgsql IMMUTABLE
SET lc_numeric = 'C'
AS $$
DECLARE
    v_marcas  text := substring(p_nls from '(?i)NLS_NUMERIC_CHARACTERS\s*=\s*''?([^'']{2})');
    v_texto   text := pg_catalog.to_char(p_valor, p_formato);
BEGIN
    -- A value too wide for the picture prints as '#' only, the sign's place too.
    IF strpos(v_texto, '#') > 0 THEN
        RETURN repeat('#', length(v_texto));
    END IF;
    -- Under the C locale D prints '.' and G ','; swap them for the marks
    -- asked for. Quoted text in the picture is left out of the test.
    IF v_marcas IS NULL
       OR regexp_replace(p_formato, '"[^"]*"', '', 'g') !~* '[DG]' THEN
        RETURN v_texto;
    END IF;
    RETURN translate(v_texto, '.,', v_marcas);
END
$$;

-- Data SELECTs may yield floating-point columns, which reach numeric only by
-- an explicit cast.
CREATE FUNCTION public.to_char(p_valor double precision, p_formato text, p_nls text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT public.to_char(p_valor::numeric, p_formato, p_nls) $$;
