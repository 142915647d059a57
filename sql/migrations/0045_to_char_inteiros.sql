-- The field layouts' expressions (RPAD, TRIM, TO_CHAR with and without the
-- NLS argument) run unchanged in the module's sessions. Checked against the
-- results the ERP's original database gives:
--
-- * TO_CHAR(number, picture, 'NLS_NUMERIC_CHARACTERS='',.''') is
--   public.to_char(numeric|float8, text, text) of 0041: sign blank, 9, 0, D,
--   G, FM, rounding half away from zero, '#' over the whole width when the
--   value is too wide. Two more overloads below, so that every column kind
--   that reaches it converts exactly.
-- * TO_CHAR(date-time, picture): the server's own to_char gives the same
--   text for the pictures layouts use (DD, MM, YY, YYYY, HH24, HH, MI, SS,
--   AM, "quoted text", DDD, J, Q, WW, IW). Not the same, and left so
--   because the built-in (timestamp, text) form always wins over one of ours:
--   RR and RRRR print as written, FM acts on the next element only (there it
--   held to the end or to the next FM), month and day names are English.
-- * RPAD(value, width): blank-filled to the width and cut to it; null stays
--   null. Empty text is not null here, so RPAD('', 3) gives three blanks
--   where the original gave null (nothing): a fixed record keeps its width.
--   Parameters bound as empty text are null already (the query layer).
-- * TRIM(value): blanks at both ends only, as there.

-- bigint would otherwise reach the float8 form (the preferred numeric type)
-- and lose digits past the fifteenth.
CREATE FUNCTION public.to_char(p_valor bigint, p_formato text, p_nls text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT public.to_char(p_valor::numeric, p_formato, p_nls) $$;

-- real would reach the float8 form through a widening that shows its binary
-- error (0.1 as 0.100000001); its own cast keeps the six digits it holds.
CREATE FUNCTION public.to_char(p_valor real, p_formato text, p_nls text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT public.to_char(p_valor::numeric, p_formato, p_nls) $$;
