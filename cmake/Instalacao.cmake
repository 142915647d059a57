# What `cmake --install` and the Debian package put where (FHS):
#   /usr/lib/zelta-estacao   the host with the module and the OPC library side
#                            by side (both are loaded from the host's folder),
#                            the printer and PLC simulators
#   /usr/bin                 zelta-host, zelta-db, the simulators (links and
#                            small launchers into the folder above)
#   /usr/share/zelta-estacao sql/migrations and sql/demo
#   /usr/share/doc/zelta-estacao  README and the guides
set(ZELTA_LIB_PRIVADA lib/zelta-estacao)
set(ZELTA_DADOS share/zelta-estacao)

install(TARGETS zelta-host RUNTIME DESTINATION ${ZELTA_LIB_PRIVADA})
install(TARGETS zelta_estacao zelta_opc LIBRARY DESTINATION ${ZELTA_LIB_PRIVADA})
install(TARGETS zelta-db zelta-sim-balanca zelta-sim-leitor RUNTIME DESTINATION bin)

install(PROGRAMS tools/printer-sim/zelta-printer-sim DESTINATION ${ZELTA_LIB_PRIVADA}/printer-sim)
install(FILES tools/printer-sim/zpl.py tools/printer-sim/barras.py tools/printer-sim/README.md
        DESTINATION ${ZELTA_LIB_PRIVADA}/printer-sim)

# The PLC simulator runs on node with its npm packages beside it; the package
# build installs them first (tools/plc-sim/install.sh) and carries them.
install(FILES tools/plc-sim/plc-sim.js tools/plc-sim/package.json tools/plc-sim/README.md
        DESTINATION ${ZELTA_LIB_PRIVADA}/plc-sim)
install(DIRECTORY tools/plc-sim/node_modules DESTINATION ${ZELTA_LIB_PRIVADA}/plc-sim OPTIONAL
        PATTERN ".package-lock.json" EXCLUDE)

install(DIRECTORY sql/migrations sql/demo DESTINATION ${ZELTA_DADOS}/sql FILES_MATCHING PATTERN "*.sql")
install(FILES README.md DESTINATION share/doc/zelta-estacao)
install(DIRECTORY docs/ DESTINATION share/doc/zelta-estacao)

# Commands on the PATH: the host by a link (it finds the module through its
# real path), the simulators by launchers.
install(CODE [[
  set(dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(MAKE_DIRECTORY "${dest}")
  file(CREATE_LINK ../lib/zelta-estacao/zelta-host "${dest}/zelta-host" SYMBOLIC)
  file(CREATE_LINK ../lib/zelta-estacao/printer-sim/zelta-printer-sim "${dest}/zelta-printer-sim" SYMBOLIC)
]])
install(PROGRAMS packaging/zelta-plc-sim DESTINATION bin)

include(cmake/Pacote.cmake)
