# Debian package (cpack -G DEB, run by scripts/package.sh). Library
# dependencies are read off the binaries by dpkg-shlibdeps. The station needs
# nothing else; the simulators are test and training tools, so what only
# they need is recommended: the printer simulator's Python with Pillow and
# fonts, and Node.js 20 or newer for the PLC simulator (its OPC UA server
# package does not load on Debian 12's Node.js 18).
set(CPACK_PACKAGE_NAME zelta-estacao)
set(CPACK_PACKAGE_VERSION 0.22.0)
set(CPACK_PACKAGE_CONTACT "Equipe da estação <estacao@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Estação de produção automatizada (módulo do ERP, hospedeiro, CLP OPC UA)")
set(CPACK_PACKAGE_DESCRIPTION "Módulo da estação de produção automatizada carregado pelo ERP, com o \
hospedeiro, a biblioteca OPC UA, a ferramenta de migrações do banco, os arquivos SQL e os simuladores \
de CLP, balança, leitor e impressora.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client, python3, python3-pil, fonts-liberation, nodejs (>= 20)")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql-15")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
