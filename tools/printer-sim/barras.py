"""Bar code symbols as module widths: Code 128 (subsets A, B, C) and EAN-13.

A symbol is a list of widths in modules, bar first, alternating bar and
space. Drawing it is the renderer's job; here only the encoding lives.
"""

# Widths of the 107 Code 128 symbols (values 0..105, then the stop symbol).
_C128 = (
    "212222 222122 222221 121223 121322 131222 122213 122312 132212 221213 "
    "221312 231212 112232 122132 122231 113222 123122 123221 223211 221132 "
    "221231 213212 223112 312131 311222 321122 321221 312212 322112 322211 "
    "212123 212321 232121 111323 131123 131321 112313 132113 132311 211313 "
    "231113 231311 112133 112331 132131 113123 113321 133121 313121 211331 "
    "231131 213113 213311 213131 311123 311321 331121 312113 312311 332111 "
    "314111 221411 431111 111224 111422 121124 121421 141122 141221 112214 "
    "112412 122114 122411 142112 142211 241211 221114 413111 241112 134111 "
    "111242 121142 121241 114212 124112 124211 411212 421112 421211 212141 "
    "214121 412121 111143 111341 131141 114113 114311 411113 411311 113141 "
    "114131 311141 411131 211412 211214 211232 2331112"
).split()

START = {"A": 103, "B": 104, "C": 105}
STOP = 106
CODE = {"A": 101, "B": 100, "C": 99}  # switch to subset (same value from any subset)
FNC1 = 102


class ErroCodigo(ValueError):
    """Data a symbology cannot carry."""


# Special items in a Code 128 message (besides character codes 0..127).
class Especial:
    def __init__(self, nome, valor):
        self.nome, self.valor = nome, valor

    def __repr__(self):
        return self.nome


F1 = Especial("FNC1", 102)


def _valor(subset, c):
    """Value of character code c in a subset, or None when it has none."""
    if subset == "A":
        if 32 <= c <= 95:
            return c - 32
        if 0 <= c < 32:
            return c + 64
        return None
    if subset == "B":
        return c - 32 if 32 <= c <= 127 else None
    return None


def _digito(c):
    return isinstance(c, int) and 48 <= c <= 57


def codificar_auto(itens):
    """Shortest Code 128 value sequence (start to last data symbol, no
    check) for items: character codes 0..127 and F1. Switches among A, B
    and C where that saves symbols."""
    n = len(itens)
    for c in itens:
        if isinstance(c, int) and not 0 <= c <= 127:
            raise ErroCodigo("caractere fora do Code 128: %r" % chr(c))
    INF = float("inf")
    # custo[i][s]: fewest symbols to encode items[i:] when in subset s.
    custo = [dict(A=INF, B=INF, C=INF) for _ in range(n + 1)]
    passo = [dict() for _ in range(n + 1)]
    for s in "ABC":
        custo[n][s] = 0
    for i in range(n - 1, -1, -1):
        # Encoding in the current subset first...
        for s in "ABC":
            c = itens[i]
            if c is F1:
                custo[i][s], passo[i][s] = 1 + custo[i + 1][s], ("v", 1, s)
            elif s == "C":
                if i + 1 < n and _digito(c) and _digito(itens[i + 1]):
                    custo[i][s], passo[i][s] = 1 + custo[i + 2][s], ("v", 2, s)
            elif _valor(s, c) is not None:
                custo[i][s], passo[i][s] = 1 + custo[i + 1][s], ("v", 1, s)
        # ...then a switch to another subset (one symbol) where cheaper.
        fixo = dict(custo[i])
        for s in "ABC":
            for t in "ABC":
                if t != s and 1 + fixo[t] < custo[i][s]:
                    custo[i][s], passo[i][s] = 1 + fixo[t], ("troca", t)
    # Start in the cheapest subset; B wins ties (the usual reading).
    inicio = min("BCA", key=lambda s: custo[0][s])
    valores = [START[inicio]]
    s, i = inicio, 0
    while i < n:
        p = passo[i][s]
        if p[0] == "troca":
            s = p[1]
            valores.append(CODE[s])
            continue
        c = itens[i]
        if c is F1:
            valores.append(FNC1)
        elif s == "C":
            valores.append((c - 48) * 10 + itens[i + 1] - 48)
        else:
            valores.append(_valor(s, c))
        i += p[1]
    return valores


def completar_128(valores):
    """Adds the check symbol and the stop; returns module widths."""
    soma = valores[0] + sum(i * v for i, v in enumerate(valores[1:], 1))
    todos = list(valores) + [soma % 103, STOP]
    return [int(w) for v in todos for w in _C128[v]]


def modulos_128(texto):
    """Module widths of a Code 128 symbol carrying text (automatic subsets)."""
    return completar_128(codificar_auto([ord(c) for c in texto]))


# --- EAN-13 -------------------------------------------------------------------

_EAN_L = "3211 2221 2122 1411 1132 1231 1114 1312 1213 3112".split()
_EAN_G = [w[::-1] for w in _EAN_L]
_EAN_PARIDADE = "LLLLLL LLGLGG LLGGLG LLGGGL LGLLGG LGGLLG LGGGLL LGLGLG LGLGGL LGGLGL".split()


def digito_ean(doze):
    soma = sum(int(d) * (3 if i % 2 else 1) for i, d in enumerate(doze))
    return str((10 - soma % 10) % 10)


def texto_ean13(dados):
    """The 13 digits printed for the data: padded on the left with zeros to
    12, the check digit always computed (a 13th digit given is replaced)."""
    if not dados.isdigit() or not dados.isascii():
        raise ErroCodigo("EAN-13 aceita só dígitos: %r" % dados)
    doze = dados[:12].rjust(12, "0")
    return doze + digito_ean(doze)


def modulos_ean13(treze):
    """Widths, starting with the first guard bar; 95 modules in all."""
    w = [1, 1, 1]  # start guard: bar space bar
    paridade = _EAN_PARIDADE[int(treze[0])]
    for d, p in zip(treze[1:7], paridade):
        w += [int(x) for x in (_EAN_L if p == "L" else _EAN_G)[int(d)]]
    w += [1, 1, 1, 1, 1]  # centre guard: space bar space bar space
    for d in treze[7:]:
        w += [int(x) for x in _EAN_L[int(d)]]
    w += [1, 1, 1]
    return w
