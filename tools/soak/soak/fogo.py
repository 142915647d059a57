"""The fault soak (filled in next)."""


def rodar(forma, pasta=None, caixas=None, semente=1):
    raise SystemExit('ainda não')
