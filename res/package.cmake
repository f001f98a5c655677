# The Debian package, made by CPack from the install rules (scripts/package).
set(CPACK_PACKAGE_NAME zarn)
set(CPACK_PACKAGE_VENDOR "Zarn")
set(CPACK_PACKAGE_CONTACT "Zarn developers <zarn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for Quake sprites, WAD texture archives and palettes")
set(CPACK_PACKAGE_DESCRIPTION
    "Zarn edits the image assets of Quake-engine games: animated sprites (.spr,
Darkplaces .spr32), WAD2 texture archives, mip textures, lumps, palette.lmp
and colormap.lmp, and with its plug-in Half-Life's WAD3 archives and sprites.
It imports and exports some thirty common picture formats. zarn-cli is the
same core without a window, for scripts: info, convert, palette, colormap,
extract, build and pack.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads what the programs and plug-ins link (Qt 6, DevIL,
# SANE, chmlib, libpng, libseccomp ...) and names the packages holding it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
