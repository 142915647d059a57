-- Per-workstation PLC item names and the label printer's resolution.
ALTER TABLE zelta_pcp.parametro_balanca
    -- How the PLC is reached (kept for the ERP's forms; the station does
    -- not read it).
    ADD COLUMN plc_comunicacao            varchar(10),
    -- OPC server of the conveyor's PLC (an opc.tcp:// endpoint here).
    ADD COLUMN plc_tag_server             varchar(200),
    -- Item the PLC sets to 1 when a box's text is ready.
    ADD COLUMN plc_tag_identificador      varchar(200),
    -- Base name of the 32 data items: item i is the name plus "[i]".
    ADD COLUMN plc_tag_read_item1         varchar(200),
    -- Item the station writes "1" (ready) and "0" (busy) to.
    ADD COLUMN plc_tag_write_item1        varchar(200),
    -- Zebra printer resolution: '1' 203 dpi, '2' 300 dpi, '3' 600 dpi.
    ADD COLUMN resolucao_impressora_zebra varchar(1) DEFAULT '1';
