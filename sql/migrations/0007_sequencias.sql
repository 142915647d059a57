-- Sequences the station draws numbers from.
CREATE SEQUENCE zelta_pcp.sq_producao_automatica;
CREATE SEQUENCE zelta_pcp.sq_lote_entrada;
CREATE SEQUENCE zelta_pcp.sq_lote_separacao;
CREATE SEQUENCE zelta_pcp.sq_numero_caixa;
