-- Date pictures of the label layouts as the ERP's TO_CHAR printed them. The
-- server's to_char differs on three points: RR and RRRR print as written, FM
-- acts on the next element only (there it held for the rest of the picture,
-- a second FM switching it back), and month and day names are English. The
-- forms below live in zelta_layout, which the label statements put first on
-- their search path (ahead of pg_catalog, whose to_char would otherwise win);
-- every other statement keeps the server's own.
--
-- Month and day names follow the session's date language: the setting
-- zelta.nls_date_language (ALTER ROLE/DATABASE ... SET, or set_config), as the
-- ERP's NLS_DATE_LANGUAGE. Unset it is BRAZILIAN PORTUGUESE, the plants'
-- language. MONTH and DAY are blank-padded to the longest name of the
-- language unless FM is on; MON and DY are three letters. The name's case
-- follows the element's: MONTH upper, Month capitalised, month lower.
CREATE SCHEMA IF NOT EXISTS zelta_layout;
GRANT USAGE ON SCHEMA zelta_layout TO zelta_user;

-- Names in capitalised form, by language: months January first, days Sunday
-- first. Null for a language without names here.
CREATE FUNCTION zelta_layout.nomes_data(p_idioma text, p_tipo text) RETURNS text[]
LANGUAGE sql IMMUTABLE STRICT
AS $$
SELECT CASE
    WHEN p_idioma IN ('BRAZILIAN PORTUGUESE', 'PORTUGUESE', 'PTB', 'PT') THEN
        CASE p_tipo
        WHEN 'MONTH' THEN ARRAY['Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho', 'Julho', 'Agosto',
                                'Setembro', 'Outubro', 'Novembro', 'Dezembro']
        WHEN 'MON' THEN ARRAY['Jan', 'Fev', 'Mar', 'Abr', 'Mai', 'Jun', 'Jul', 'Ago', 'Set', 'Out', 'Nov', 'Dez']
        WHEN 'DAY' THEN ARRAY['Domingo', 'Segunda-Feira', 'Terça-Feira', 'Quarta-Feira', 'Quinta-Feira',
                              'Sexta-Feira', 'Sábado']
        WHEN 'DY' THEN ARRAY['Dom', 'Seg', 'Ter', 'Qua', 'Qui', 'Sex', 'Sáb']
        END
    WHEN p_idioma IN ('AMERICAN', 'ENGLISH', 'US', 'GB') THEN
        CASE p_tipo
        WHEN 'MONTH' THEN ARRAY['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August',
                                'September', 'October', 'November', 'December']
        WHEN 'MON' THEN ARRAY['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']
        WHEN 'DAY' THEN ARRAY['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday']
        WHEN 'DY' THEN ARRAY['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']
        END
    END
$$;

-- The session's date language, upper case, without surrounding blanks.
CREATE FUNCTION zelta_layout.idioma_datas() RETURNS text
LANGUAGE sql STABLE
AS $$
SELECT coalesce(nullif(upper(btrim(current_setting('zelta.nls_date_language', true))), ''), 'BRAZILIAN PORTUGUESE')
$$;

-- Upper and lower case of the names, also for the accented letters a server
-- with the C character type leaves alone.
CREATE FUNCTION zelta_layout.maiusculas(p text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT
AS $$ SELECT translate(upper(p), 'áâãàéêíóôõúç', 'ÁÂÃÀÉÊÍÓÔÕÚÇ') $$;

CREATE FUNCTION zelta_layout.minusculas(p text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT
AS $$ SELECT translate(lower(p), 'ÁÂÃÀÉÊÍÓÔÕÚÇ', 'áâãàéêíóôõúç') $$;

-- The picture rewritten for the server's to_char: every element in fill mode
-- gets an FM of its own, RR and RRRR become YY and YYYY, month and day names
-- (of month p_mes, weekday p_dia_semana 0 = Sunday) become quoted text, and
-- other text is quoted so that it prints as written.
CREATE FUNCTION zelta_layout.formato_servidor(p_formato text, p_mes int, p_dia_semana int, p_idioma text)
RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT
AS $$
DECLARE
    -- Longest first where one element starts another.
    c_elementos CONSTANT text[] := ARRAY[
        'MONTH', 'MON', 'DAY', 'DY', 'RRRR', 'RR',
        'HH24', 'HH12', 'HH', 'MI', 'SSSSS', 'SSSS', 'SS', 'MS', 'US',
        'FF1', 'FF2', 'FF3', 'FF4', 'FF5', 'FF6',
        'A.M.', 'P.M.', 'AM', 'PM', 'B.C.', 'A.D.', 'BC', 'AD',
        'Y,YYY', 'YYYY', 'YYY', 'YY', 'Y', 'IYYY', 'IYY', 'IY', 'IDDD', 'ID', 'I',
        'MM', 'DDD', 'DD', 'D', 'WW', 'W', 'IW', 'CC', 'J', 'Q', 'RM', 'TZH', 'TZM', 'TZ', 'OF'];
    v_saida   text := '';
    v_fm      boolean := false;
    v_i       int := 1;
    v_n       int := length(p_formato);
    v_elem    text;
    v_orig    text;
    v_nomes   text[];
    v_nome    text;
    v_fim     int;
    v_largura int;
BEGIN
    WHILE v_i <= v_n LOOP
        -- Quoted text goes through as it is.
        IF substr(p_formato, v_i, 1) = '"' THEN
            v_fim := strpos(substr(p_formato, v_i + 1), '"');
            IF v_fim = 0 THEN
                v_saida := v_saida || substr(p_formato, v_i) || '"';
                EXIT;
            END IF;
            v_saida := v_saida || substr(p_formato, v_i, v_fim + 1);
            v_i := v_i + v_fim + 1;
            CONTINUE;
        END IF;
        IF upper(substr(p_formato, v_i, 2)) = 'FM' THEN
            v_fm := NOT v_fm;
            v_i := v_i + 2;
            CONTINUE;
        END IF;
        v_elem := NULL;
        FOREACH v_elem IN ARRAY c_elementos LOOP
            EXIT WHEN upper(substr(p_formato, v_i, length(v_elem))) = v_elem;
            v_elem := NULL;
        END LOOP;
        IF v_elem IS NULL THEN
            v_saida := v_saida || '"' || replace(replace(substr(p_formato, v_i, 1), '\', '\\'), '"', '\"') || '"';
            v_i := v_i + 1;
            CONTINUE;
        END IF;
        v_orig := substr(p_formato, v_i, length(v_elem));
        v_i := v_i + length(v_elem);
        IF v_elem IN ('MONTH', 'MON', 'DAY', 'DY') THEN
            v_nomes := zelta_layout.nomes_data(p_idioma, v_elem);
            IF v_nomes IS NULL THEN
                RAISE EXCEPTION 'idioma de datas desconhecido: %', p_idioma USING ERRCODE = '22023';
            END IF;
            v_nome := v_nomes[CASE WHEN v_elem IN ('MONTH', 'MON') THEN p_mes ELSE p_dia_semana + 1 END];
            -- The case of the element's first two letters decides the name's.
            IF substr(v_orig, 1, 1) <> upper(substr(v_orig, 1, 1)) THEN
                v_nome := zelta_layout.minusculas(v_nome);
            ELSIF substr(v_orig, 2, 1) = upper(substr(v_orig, 2, 1)) THEN
                v_nome := zelta_layout.maiusculas(v_nome);
            END IF;
            IF NOT v_fm AND v_elem IN ('MONTH', 'DAY') THEN
                SELECT max(length(n)) INTO v_largura FROM unnest(v_nomes) n;
                v_nome := rpad(v_nome, v_largura);
            END IF;
            v_saida := v_saida || '"' || replace(replace(v_nome, '\', '\\'), '"', '\"') || '"';
            CONTINUE;
        END IF;
        IF v_elem = 'RRRR' THEN
            v_orig := 'YYYY';
        ELSIF v_elem = 'RR' THEN
            v_orig := 'YY';
        END IF;
        -- An ordinal suffix belongs to its element.
        IF upper(substr(p_formato, v_i, 2)) = 'TH' THEN
            v_orig := v_orig || substr(p_formato, v_i, 2);
            v_i := v_i + 2;
        END IF;
        v_saida := v_saida || CASE WHEN v_fm THEN 'FM' ELSE '' END || v_orig;
    END LOOP;
    RETURN v_saida;
END
$$;

-- A picture of numeric elements and separators only (DD/MM/YYYY HH24:MI;
-- DY, a day's name, is not one) prints the same on the server's to_char: it skips the rewrite, which
-- costs a hundred times the formatting, so the common label pays nothing.
CREATE FUNCTION zelta_layout.to_char(p_valor timestamp, p_formato text) RETURNS text
LANGUAGE sql STABLE STRICT
AS $$
SELECT CASE WHEN p_formato ~ '^[-/:., DdMmYyHhIiSs0-9]*$' AND p_formato !~* 'DY' THEN pg_catalog.to_char(p_valor, p_formato)
            ELSE pg_catalog.to_char(p_valor,
                     zelta_layout.formato_servidor(p_formato, extract(month FROM p_valor)::int,
                                                   extract(dow FROM p_valor)::int, zelta_layout.idioma_datas()))
       END
$$;

-- With a time zone: its date and time in the session's zone, as the server's.
CREATE FUNCTION zelta_layout.to_char(p_valor timestamptz, p_formato text) RETURNS text
LANGUAGE sql STABLE STRICT
AS $$
SELECT CASE WHEN p_formato ~ '^[-/:., DdMmYyHhIiSs0-9]*$' AND p_formato !~* 'DY' THEN pg_catalog.to_char(p_valor, p_formato)
            ELSE pg_catalog.to_char(p_valor,
                     zelta_layout.formato_servidor(p_formato, extract(month FROM p_valor)::int,
                                                   extract(dow FROM p_valor)::int, zelta_layout.idioma_datas()))
       END
$$;

-- A date column (CURRENT_DATE, ::date) would otherwise reach the timestamptz
-- form, the preferred date-time type: its midnight, in the session's zone.
CREATE FUNCTION zelta_layout.to_char(p_valor date, p_formato text) RETURNS text
LANGUAGE sql STABLE STRICT
AS $$ SELECT zelta_layout.to_char(p_valor::timestamp, p_formato) $$;

-- Money columns convert as numbers do (no picture form of their own).
CREATE FUNCTION public.to_char(p_valor money, p_formato text, p_nls text) RETURNS text
LANGUAGE sql STABLE
AS $$ SELECT public.to_char(p_valor::numeric, p_formato, p_nls) $$;

-- A negative value that rounds to zero keeps its sign, as a negative value
-- always printed with one there: -0.004 with '990D00' is '  -0,00', not
-- '   0,00'. Pictures with their own sign element (S, MI, PR) are left as the
-- server prints them.
CREATE OR REPLACE FUNCTION public.to_char(p_valor numeric, p_formato text, p_nls text) RETURNS text
LANGUAGE plpgsql IMMUTABLE
SET lc_numeric = 'C'
AS $$
DECLARE
    v_marcas  text := substring(p_nls from '(?i)NLS_NUMERIC_CHARACTERS\s*=\s*''?([^'']{2})');
    v_texto   text := pg_catalog.to_char(p_valor, p_formato);
    v_figura  text := regexp_replace(p_formato, '"[^"]*"', '', 'g');
BEGIN
    -- A value too wide for the picture prints as '#' only, the sign's place too.
    IF strpos(v_texto, '#') > 0 THEN
        RETURN repeat('#', length(v_texto));
    END IF;
    IF p_valor < 0 AND strpos(v_texto, '-') = 0 AND v_figura !~* '(S|MI|PR)' THEN
        -- The sign takes the blank before the first digit; in fill mode
        -- there is none, and it goes in front.
        IF v_texto LIKE ' %' THEN
            v_texto := regexp_replace(v_texto, '^( *) ', '\1-');
        ELSE
            v_texto := '-' || v_texto;
        END IF;
    END IF;
    -- Under the C locale D prints '.' and G ','; swap them for the marks
    -- asked for. Quoted text in the picture is left out of the test.
    IF v_marcas IS NULL OR v_figura !~* '[DG]' THEN
        RETURN v_texto;
    END IF;
    RETURN translate(v_texto, '.,', v_marcas);
END
$$;
