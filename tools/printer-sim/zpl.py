"""The ZPL subset our label layouts use: parsing a job's bytes into labels
and drawing each label, one image pixel per printer dot.

Everything a label cannot show is reported (``avisos``) and passed over;
nothing here raises on bad input.
"""

import re

from PIL import Image, ImageChops, ImageDraw, ImageFont

import barras

FONTES = "/usr/share/fonts/truetype/liberation/"
FONTE_ESCALAVEL = FONTES + "LiberationSansNarrow-Bold.ttf"  # ^A0
FONTE_FIXA = FONTES + "LiberationMono-Regular.ttf"  # bitmap fonts A..H and interpretation lines

# Printer settings: accepted, nothing to draw.
AJUSTES = {
    "MM", "MN", "MT", "PR", "JM", "LR", "MD", "PO", "PM", "LS", "LT", "JU",
    "JZ", "ML", "MF", "SZ", "JJ", "KL", "SD", "TA", "JA", "JE", "SS", "FX",
    "XB", "JB", "JS", "CT", "CC", "CD",
}

# Largest image side drawn, in dots (30 in at 203 dpi, 10 in at 600): a
# stray number in a broken job must not eat the machine's memory.
MAXIMO = 6000
MAXIMO_FONTE = 1500
MAXIMO_COPIAS = 100
MAXIMO_AVISOS = 50  # per job: garbage would otherwise flood the output


def _limite(n, maximo=MAXIMO):
    return max(1, min(int(n), maximo))


# Control prefixes; ZPL lets a layout change them, ours never do.
CIRCUNFLEXO, TIL = 0x5E, 0x7E


class Comando:
    __slots__ = ("prefixo", "codigo", "dados")

    def __init__(self, prefixo, codigo, dados):
        self.prefixo, self.codigo, self.dados = prefixo, codigo, dados

    def nome(self):
        return chr(self.prefixo) + self.codigo

    def campos(self):
        """Parameters split on commas, line breaks taken out."""
        return self.dados.replace(b"\r", b"").replace(b"\n", b"").split(b",")


_PREFIXO = re.compile(rb"[\^~]")


def comandos(dados):
    """Splits bytes into commands; bytes before the first prefix are skipped."""
    n = len(dados)
    m = _PREFIXO.search(dados)
    while m:
        prefixo = dados[m.start()]
        i = m.start() + 1
        if i >= n:
            break
        # ^A takes its font name as the next character (^A0, ^AD, ^A@).
        if dados[i:i + 1].upper() == b"A" and prefixo == CIRCUNFLEXO:
            codigo = "A"
            fim_codigo = i + 1
        else:
            codigo = dados[i:i + 2].decode("latin-1").upper()
            fim_codigo = i + 2
        # Field data runs up to the next caret only; a tilde is text there.
        if codigo in ("FD", "FV", "FX"):
            j = dados.find(b"^", fim_codigo)
            m = _PREFIXO.search(dados, j) if j >= 0 else None
        else:
            m = _PREFIXO.search(dados, fim_codigo)
            j = m.start() if m else -1
        yield Comando(prefixo, codigo, dados[fim_codigo:j if j >= 0 else n])


def rotulos(dados):
    """Labels of a job: (commands, closed) for each ^XA ... ^XZ. Commands
    outside labels are dropped; an ^XA the job never closes still yields
    what it had, with closed False."""
    atual = None
    for c in comandos(dados):
        if c.prefixo == CIRCUNFLEXO and c.codigo == "XA":
            if atual is None:
                atual = []
            continue
        if c.prefixo == CIRCUNFLEXO and c.codigo == "XZ":
            if atual is not None:
                yield atual, True
            atual = None
            continue
        if atual is not None:
            atual.append(c)
    if atual is not None:
        yield atual, False


def _int(b, padrao):
    m = re.match(rb"\s*(-?\d+)", b or b"")
    return int(m.group(1)) if m else padrao


def _par(campos, k, padrao):
    return _int(campos[k], padrao) if k < len(campos) and campos[k].strip() else padrao


def _letra(campos, k, padrao):
    if k < len(campos) and campos[k].strip():
        return campos[k].strip()[:1].decode("latin-1").upper()
    return padrao


def _hex(dados, indicador):
    """Replaces indicator + two hexadecimal digits with that byte."""
    saida, i = bytearray(), 0
    while i < len(dados):
        if dados[i] == indicador and re.fullmatch(rb"[0-9A-Fa-f]{2}", dados[i + 1:i + 3]):
            saida.append(int(dados[i + 1:i + 3], 16))
            i += 3
        else:
            saida.append(dados[i])
            i += 1
    return bytes(saida)


class Estado:
    """What a job's earlier commands left set for the next label."""

    def __init__(self, dpi):
        self.dpi = dpi
        self.ci = 0
        self.largura = None  # ^PW
        self.comprimento = None  # ^LL
        self.origem = (0, 0)  # ^LH
        self.modulo, self.razao, self.altura_barras = 2, 3.0, 10  # ^BY
        self.fonte_padrao = ("0", 9, 5)  # ^CF: name, height, width
        self.girar = "N"  # ^FW


class Campo:
    """One field being built between its position and ^FS."""

    def __init__(self):
        self.x = self.y = 0
        self.base = False  # ^FT: y is the text baseline / the symbol's bottom
        self.fonte = None
        self.bloco = None  # ^FB (width, lines, spacing, justification)
        self.hex = None  # ^FH indicator byte
        self.reverso = False
        self.barras = None  # ("128", height, line, above, mode) / ("EAN", ...)
        self.caixa = None  # ^GB
        self.elipse = None  # ^GC / ^GE: (width, height, thickness, colour)
        self.ignorado = False
        self.girar_texto = self.girar_barras = None
        self.dados = None


class Etiqueta:
    """Drawing operations of one label, laid on a canvas at the end."""

    def __init__(self):
        self.marcas = []  # (x, y, mask "L" image, reverse, ink 0 or 255)
        self.copias = 1
        self.textos = []  # each text field's data as drawn, in field order


def _fonte(nome, altura):
    caminho = FONTE_ESCALAVEL if nome == "0" else FONTE_FIXA
    return ImageFont.truetype(caminho, max(4, min(altura, MAXIMO_FONTE)))


def _escala(altura, largura):
    """Horizontal stretch of a font asked for with a width of its own."""
    return largura / max(1, altura) if largura and largura != altura else 1.0


def _medida(texto, nome, altura, largura):
    return _fonte(nome, altura).getlength(texto) * _escala(altura, largura)


def _texto(texto, nome, altura, largura):
    """Mask of one line of text; returns (image, baseline)."""
    f = _fonte(nome, altura)
    sobe, desce = f.getmetrics()
    w = int(round(f.getlength(texto)))
    img = Image.new("L", (_limite(w), _limite(sobe + desce)), 0)
    ImageDraw.Draw(img).text((0, 0), texto, font=f, fill=255)
    escala = _escala(altura, largura)
    if escala != 1.0:
        img = img.resize((_limite(w * escala), img.height))
    return img, sobe


def _linhas_bloco(texto, nome, altura, largura, largura_bloco):
    """Word-wraps text inside a field block; "\\&" breaks a line."""
    linhas = []
    for trecho in texto.split("\\&"):
        atual = ""
        for palavra in trecho.split(" "):
            tentativa = palavra if not atual else atual + " " + palavra
            if atual and _medida(tentativa, nome, altura, largura) > largura_bloco:
                linhas.append(atual)
                atual = palavra
            else:
                atual = tentativa
        linhas.append(atual)
    return linhas


def _bloco(texto, nome, altura, largura, bloco):
    largura_bloco, max_linhas, espaco, just = bloco
    linhas = _linhas_bloco(texto, nome, altura, largura, largura_bloco)
    if len(linhas) > max_linhas:
        # The printer overprints what does not fit on the last line.
        linhas = linhas[:max_linhas - 1] + [" ".join(linhas[max_linhas - 1:])]
    passo = altura + espaco
    img = Image.new("L", (_limite(largura_bloco), _limite(passo * max_linhas)), 0)
    sobe = 0
    for k, linha in enumerate(linhas):
        li, sobe = _texto(linha, nome, altura, largura)
        x = 0
        if just == "C":
            x = (largura_bloco - li.width) // 2
        elif just == "R":
            x = largura_bloco - li.width
        img.paste(255, (x, k * passo), mask=li)
    # Baseline of the last line, for ^FT.
    return img, (max_linhas - 1) * passo + sobe


def _simbolo(larguras, modulo, altura):
    """Mask of bars: widths in modules, bar first."""
    total = sum(larguras) * modulo
    img = Image.new("L", (_limite(total), _limite(altura)), 0)
    d = ImageDraw.Draw(img)
    x = 0
    for k, w in enumerate(larguras):
        if x >= img.width:
            break
        if k % 2 == 0:
            d.rectangle((x, 0, x + w * modulo - 1, altura - 1), fill=255)
        x += w * modulo
    return img


def _com_legenda(barras_img, legenda, modulo, acima):
    """Adds the human-readable line under (or over) the bars, centred."""
    altura = max(10, 9 * modulo)
    li, _ = _texto(legenda, "A", altura, 0)
    w = max(barras_img.width, li.width)
    img = Image.new("L", (w, barras_img.height + li.height + 2), 0)
    xt = (w - li.width) // 2
    if acima:
        img.paste(255, (xt, 0), mask=li)
        img.paste(barras_img, (0, li.height + 2))
        return img, li.height + 2
    img.paste(barras_img, (0, 0))
    img.paste(255, (xt, barras_img.height + 2), mask=li)
    return img, 0


# GS1 application identifiers of fixed length (by their first two digits):
# no FNC1 is needed after them.
_AI_FIXOS = {"00", "01", "02", "03", "04", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20",
             "31", "32", "33", "34", "35", "36", "41"}


def _gs1(texto):
    """Mode D data, "(01)17891234567894(10)LOTE": FNC1 first and after each
    variable-length element another one follows; the parentheses only show
    in the interpretation line."""
    partes = re.findall(r"\((\d+)\)([^(]*)", texto)
    if not partes:
        return [barras.F1] + [ord(c) for c in texto]
    itens = [barras.F1]
    for k, (ai, valor) in enumerate(partes):
        if k and partes[k - 1][0][:2] not in _AI_FIXOS:
            itens.append(barras.F1)
        itens += [ord(c) for c in ai + valor]
    return itens


def _code128_zpl(texto, modo):
    """Values of a ^BC field. In mode N the data carries the printer's
    invocation codes (">;" starts subset C, ">5" switches to it, ...) and
    starts in subset B; mode A picks subsets itself. Returns (values, the
    interpretation line)."""
    if modo in ("A", "D", "U"):
        itens = _gs1(texto) if modo == "D" else [ord(c) for c in texto]
        return barras.codificar_auto(itens), texto
    especiais = {"<": ord("^"), "0": ord(">"), "=": ord("~")}
    valores, legenda = [], ""
    subset = "B"
    i = 0
    if texto[:2] in (">9", ">:", ">;"):
        subset = {">9": "A", ">:": "B", ">;": "C"}[texto[:2]]
        i = 2
    valores.append(barras.START[subset])
    while i < len(texto):
        c = texto[i]
        if c == ">" and i + 1 < len(texto):
            k = texto[i + 1]
            i += 2
            if k in especiais:
                c = chr(especiais[k])
            elif k == "5":
                subset = "C"
                valores.append(99)
                continue
            elif k == "6":
                valores.append(100)
                subset = "B" if subset != "B" else subset
                continue
            elif k == "7":
                valores.append(101)
                subset = "A" if subset != "A" else subset
                continue
            elif k == "8":
                valores.append(barras.FNC1)
                continue
            elif k in "1234":
                valores.append({"1": 95, "2": 96, "3": 97, "4": 98}[k])
                continue
            else:
                i -= 1  # a lone ">" is itself
                c = ">"
        else:
            i += 1
        if subset == "C":
            if c.isdigit() and i < len(texto) and texto[i].isdigit():
                valores.append(int(c + texto[i]))
                legenda += c + texto[i]
                i += 1
                continue
            # Not a digit pair: carry on in subset B.
            subset = "B"
            valores.append(100)
        v = barras._valor(subset, ord(c)) if ord(c) < 128 else None
        if v is None:
            raise barras.ErroCodigo("caractere fora do Code 128: %r" % c)
        valores.append(v)
        legenda += c
    return valores, legenda


class Desenhista:
    """Turns a job's labels into images."""

    def __init__(self, dpi):
        self.estado = Estado(dpi)
        self.avisos = []  # texts, once each per job
        self._vistos = set()
        self.calados = 0  # notes past the cap

    def avisar(self, texto):
        if texto in self._vistos:
            return
        self._vistos.add(texto)
        if len(self.avisos) < MAXIMO_AVISOS:
            self.avisos.append(texto)
        else:
            self.calados += 1

    # --- a label's commands into marks --------------------------------------

    def etiqueta(self, cmds):
        e = Etiqueta()
        st = self.estado
        campo = Campo()
        for c in cmds:
            k = c.codigo
            if c.prefixo == TIL:
                if k not in AJUSTES:
                    self.avisar("comando ignorado " + _visivel(c.nome()))
                continue
            p = c.campos()
            if k == "FO" or k == "FT":
                campo.x, campo.y = _par(p, 0, 0), _par(p, 1, 0)
                campo.base = k == "FT"
            elif k == "A":
                nome = c.dados[:1].decode("latin-1").upper() or "0"
                resto = c.dados[1:].split(b",") if c.dados[1:2] != b"," else [b""] + c.dados[2:].split(b",")
                campo.girar_texto = self._orientacao(resto)
                h = _par(resto, 1, st.fonte_padrao[1])
                w = _par(resto, 2, 0)
                campo.fonte = (nome, h, w)
            elif k == "CF":
                nome = (p[0][:1].decode("latin-1").upper() if p and p[0] else "") or st.fonte_padrao[0]
                st.fonte_padrao = (nome, _par(p, 1, st.fonte_padrao[1]), _par(p, 2, 0))
            elif k == "FB":
                campo.bloco = (_par(p, 0, 0), max(1, _par(p, 1, 1)), _par(p, 2, 0), _letra(p, 3, "L"))
            elif k == "FH":
                campo.hex = p[0][:1] if p and p[0][:1] else b"_"
                campo.hex = campo.hex[0]
            elif k == "FR":
                campo.reverso = True
            elif k == "BY":
                st.modulo = max(1, min(10, _par(p, 0, st.modulo)))
                st.altura_barras = _par(p, 2, st.altura_barras)
            elif k == "BC":
                campo.girar_barras = self._orientacao(p)
                campo.barras = ("128", _par(p, 1, st.altura_barras), _letra(p, 2, "Y") == "Y",
                                _letra(p, 3, "N") == "Y", _letra(p, 5, "N"))
            elif k == "BE":
                campo.girar_barras = self._orientacao(p)
                campo.barras = ("EAN", _par(p, 1, st.altura_barras), _letra(p, 2, "Y") == "Y",
                                _letra(p, 3, "N") == "Y", "N")
            elif k == "GB":
                campo.caixa = (_par(p, 0, 1), _par(p, 1, 1), max(1, _par(p, 2, 1)), _letra(p, 3, "B"),
                               max(0, min(8, _par(p, 4, 0))))
            elif k in ("FD", "FV"):
                campo.dados = c.dados.replace(b"\r", b"").replace(b"\n", b"")
            elif k == "FS":
                self._campo(e, campo)
                campo = Campo()
            elif k == "CI":
                st.ci = _par(p, 0, 0)
                if st.ci not in (0, 27, 28):
                    self.avisar("^CI%d tratado como Latin-1" % st.ci)
            elif k == "PW":
                st.largura = _par(p, 0, None)
            elif k == "LL":
                st.comprimento = _par(p, 0, None)
            elif k == "LH":
                st.origem = (_par(p, 0, 0), _par(p, 1, 0))
            elif k == "PQ":
                e.copias = max(1, _par(p, 0, 1))
                if e.copias > MAXIMO_COPIAS:
                    self.avisar("^PQ%d limitado a %d cópias" % (e.copias, MAXIMO_COPIAS))
                    e.copias = MAXIMO_COPIAS
            elif k == "FW":
                st.girar = self._orientacao(p) or "N"
            elif k in ("GC", "GE"):
                campo.elipse = self._elipse(k, p)
            elif k.startswith("B"):
                # A symbology we do not draw: its data must not show as text.
                self.avisar("comando ignorado " + _visivel(c.nome()))
                campo.ignorado = True
            elif k in AJUSTES:
                pass
            else:
                self.avisar("comando ignorado " + _visivel(c.nome()))
        if campo.dados is not None or campo.caixa is not None or campo.elipse is not None:
            self.avisar("campo sem ^FS")
            self._campo(e, campo)
        return e

    def _orientacao(self, p):
        """N, R (90° clockwise), I (180°), B (270°); None when not given."""
        o = _letra(p, 0, None)
        if o is not None and o not in "NRIB":
            self.avisar("orientação %s desconhecida" % o)
            return None
        return o

    def _decodificar(self, dados):
        # Text in the other encoding than the label declares prints as
        # garbage on the printer too; say so, it is the layout's fault.
        if self.estado.ci == 28:
            try:
                return dados.decode("utf-8")
            except UnicodeDecodeError:
                self.avisar("texto que não é UTF-8 sob ^CI28")
                return dados.decode("utf-8", errors="replace")
        if max(dados, default=0) >= 0x80:
            try:
                dados.decode("utf-8")
                self.avisar("texto em UTF-8 sem ^CI28")
            except UnicodeDecodeError:
                pass
        if self.estado.ci == 27:
            return dados.decode("cp1252", errors="replace")
        return dados.decode("latin-1")

    def _campo(self, e, campo):
        ox, oy = self.estado.origem
        x, y = campo.x + ox, campo.y + oy
        try:
            if campo.ignorado:
                return
            if campo.elipse is not None:
                w, h, t, cor = campo.elipse
                img = Image.new("L", (w, h), 0)
                ImageDraw.Draw(img).ellipse((0, 0, w - 1, h - 1), outline=255, width=t,
                                            fill=255 if 2 * t >= min(w, h) else None)
                self._marcar(e, x, y, img, h if campo.base else 0, campo.reverso, 0 if cor == "B" else 255)
                return
            if campo.caixa is not None:
                img, subida = self._caixa(campo.caixa), campo.caixa[1]
                cor = 0 if campo.caixa[3] == "B" else 255
                self._marcar(e, x, y, img, subida if campo.base else 0, campo.reverso, cor)
                return
            if campo.dados is None:
                return
            dados = campo.dados
            if campo.hex is not None:
                dados = _hex(dados, campo.hex)
            texto = self._decodificar(dados)
            if campo.barras is not None:
                img, base = self._barras(campo.barras, texto)
                girar = campo.girar_barras
            else:
                girar = campo.girar_texto
                e.textos.append(texto)
                nome, h, w = campo.fonte or self.estado.fonte_padrao
                if campo.bloco:
                    img, base = _bloco(texto, nome, h, w, campo.bloco)
                else:
                    img, base = _texto(texto, nome, h, w)
            self._marcar(e, x, y, img, base if campo.base else 0, campo.reverso, 0,
                         girar or self.estado.girar, campo.base)
        except barras.ErroCodigo as erro:
            self.avisar(str(erro))

    def _marcar(self, e, x, y, img, subida, reverso, tinta, girar="N", pela_base=False):
        """Places a field's mask. (0, subida) of the upright mask is the point
        ^FT names; ^FO names the top-left corner of the field as printed."""
        if girar in ("R", "I", "B"):
            w, h = img.size
            px, py = 0, subida
            if girar == "R":  # 90° clockwise
                img, (qx, qy) = img.transpose(Image.Transpose.ROTATE_270), (h - 1 - py, px)
            elif girar == "I":
                img, (qx, qy) = img.transpose(Image.Transpose.ROTATE_180), (w - 1 - px, h - 1 - py)
            else:
                img, (qx, qy) = img.transpose(Image.Transpose.ROTATE_90), (py, w - 1 - px)
            if pela_base:
                e.marcas.append((x - qx, y - qy, img, reverso, tinta))
            else:
                e.marcas.append((x, y, img, reverso, tinta))
            return
        e.marcas.append((x, y - subida, img, reverso, tinta))

    def _barras(self, spec, texto):
        tipo, altura, legenda, acima, modo = spec
        m = self.estado.modulo
        if tipo == "128":
            valores, linha = _code128_zpl(texto, modo)
            img = _simbolo(barras.completar_128(valores), m, altura)
        else:
            linha = barras.texto_ean13(texto)
            img = _simbolo(barras.modulos_ean13(linha), m, altura)
        # ^FT places the bottom of the bars.
        base = altura
        if legenda:
            img, deslocamento = _com_legenda(img, linha, m, acima)
            base += deslocamento
        return img, base

    @staticmethod
    def _elipse(k, p):
        if k == "GC":  # circle: diameter, thickness, colour
            d = _limite(_par(p, 0, 3))
            return d, d, _limite(_par(p, 1, 1)), _letra(p, 2, "B")
        w, h = _limite(_par(p, 0, 3)), _limite(_par(p, 1, 3))
        return w, h, _limite(_par(p, 2, 1)), _letra(p, 3, "B")

    @staticmethod
    def _caixa(caixa):
        w, h, t, _, r = caixa
        w, h = _limite(max(w, t)), _limite(max(h, t))
        img = Image.new("L", (w, h), 0)
        d = ImageDraw.Draw(img)
        raio = r * min(w, h) // 16
        if raio:
            d.rounded_rectangle((0, 0, w - 1, h - 1), radius=raio, outline=255, fill=None, width=t)
        else:
            d.rectangle((0, 0, w - 1, h - 1), outline=255, width=t)
        if 2 * t >= min(w, h):
            d.rectangle((0, 0, w - 1, h - 1), fill=255)
        return img

    # --- marks onto a canvas --------------------------------------------------

    def desenhar(self, e):
        st = self.estado
        largura = st.largura or 4 * st.dpi
        comprimento = st.comprimento
        if not comprimento:
            fundo = max((y + img.height for x, y, img, _, _ in e.marcas), default=0)
            comprimento = max(st.dpi, fundo + 10)
        tela = Image.new("L", (_limite(largura), _limite(comprimento)), 255)
        for x, y, img, reverso, tinta in e.marcas:
            if reverso:
                # Reverse fields flip whatever lies under them.
                sob = tela.crop((x, y, x + img.width, y + img.height))
                tela.paste(ImageChops.difference(sob, img), (x, y))
            else:
                tela.paste(tinta, (x, y, x + img.width, y + img.height), mask=img)
        return tela


def _visivel(texto):
    return "".join(c if 32 <= ord(c) < 127 else "\\x%02x" % ord(c) for c in texto)


def contar_etiquetas(dados):
    """How many labels a job prints (^PQ copies included), drawing none."""
    total = 0
    for cmds, _ in rotulos(dados):
        copias = 1
        for c in cmds:
            if c.prefixo == CIRCUNFLEXO and c.codigo == "PQ":
                copias = min(max(1, _par(c.campos(), 0, 1)), MAXIMO_COPIAS)
        total += copias
    return total


def desenhar_trabalho(dados, dpi):
    """All images of a job (copies included), the notes to report, and how
    many labels lacked their ^XZ."""
    d = Desenhista(dpi)
    imagens, abertas = [], 0
    for cmds, fechada in rotulos(dados):
        if not fechada:
            abertas += 1
            d.avisar("etiqueta sem ^XZ")
        try:
            e = d.etiqueta(cmds)
            img = d.desenhar(e)
            img.info["textos"] = e.textos
        except Exception as erro:  # a label we cannot draw must not stop the job
            d.avisar("etiqueta não desenhada: %s" % erro)
            continue
        imagens += [img] * e.copias
    if d.calados:
        d.avisos.append("mais %d avisos" % d.calados)
    return imagens, d.avisos
