-- User-facing pt-BR texts for technical error messages. A message is shown
-- in place of the technical text when the text matches `padrao` (LIKE,
-- case-insensitive); the lowest `ordem` wins; no match shows the text itself.
CREATE TABLE zelta.mensagem_erro (
    id_mensagem_erro numeric(6) PRIMARY KEY,
    ordem            numeric(6) NOT NULL,
    padrao           varchar(400) NOT NULL,
    mensagem         varchar(2000) NOT NULL
);

INSERT INTO zelta.mensagem_erro (id_mensagem_erro, ordem, padrao, mensagem) VALUES
 (1, 10, '%duplicate key value violates unique constraint%',
     'Registro já cadastrado. Verifique os dados informados.'),
 (2, 20, '%violates foreign key constraint%is still referenced%',
     'O registro não pode ser excluído porque é utilizado em outro cadastro.'),
 (3, 30, '%violates foreign key constraint%',
     'O registro faz referência a um cadastro que não existe.'),
 (4, 40, '%null value in column%violates not-null constraint%',
     'Existem campos obrigatórios não preenchidos.'),
 (5, 50, '%value too long for type%',
     'Um dos valores informados excede o tamanho permitido.'),
 (6, 60, '%violates check constraint%',
     'Um dos valores informados não é permitido.'),
 (7, 70, '%deadlock detected%',
     'O registro está em uso por outro usuário. Tente novamente.'),
 (8, 80, '%could not obtain lock%',
     'O registro está em uso por outro usuário. Tente novamente.'),
 (9, 90, '%permission denied%',
     'Usuário sem permissão para esta operação.'),
 (10, 100, '%canceling statement due to statement timeout%',
     'A operação demorou mais do que o permitido e foi cancelada.'),
 (11, 110, '%server closed the connection%',
     'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (12, 120, '%no connection to the server%',
     'A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.'),
 (13, 130, '%division by zero%',
     'Divisão por zero.');

CREATE FUNCTION zelta.pkg_erro__mensagem_erro(p_mensagem text) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT coalesce(
        (SELECT m.mensagem
           FROM zelta.mensagem_erro m
          WHERE p_mensagem ILIKE m.padrao
          ORDER BY m.ordem, m.id_mensagem_erro
          LIMIT 1),
        p_mensagem)
$$;
