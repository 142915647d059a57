-- A delete (or key update) blocked by rows that still point at the record:
-- the server's primary message is "update or delete on table ... violates
-- foreign key constraint ... on table ..."; "is still referenced" is only in
-- the detail, which the translation never sees. Match the primary message,
-- ahead of the generic foreign-key row (an insert pointing at nothing).
UPDATE zelta.mensagem_erro
   SET padrao = '%update or delete on table%violates foreign key constraint%'
 WHERE id_mensagem_erro = 2;
