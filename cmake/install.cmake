include(CMakePackageConfigHelpers)

# The library's dependencies are private, so its exported targets are the whole package.
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Trovan)
install(TARGETS trovan EXPORT Trovan FILE_SET HEADERS)
install(EXPORT Trovan NAMESPACE Trovan:: FILE TrovanConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(TrovanConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TrovanConfigVersion.cmake DESTINATION ${package_dir})

if(WIN32)
    find_path(TROVAN_LICENSES_DIR curl.txt PATH_SUFFIXES share/licenses
              DOC "The licence texts of the libraries that are linked into the DLL")
    if(TROVAN_LICENSES_DIR)
        install(DIRECTORY ${TROVAN_LICENSES_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/trovan)
    else()
        install(CODE [[message(FATAL_ERROR "Set TROVAN_LICENSES_DIR: the DLL ships with its dependencies' licences.")]])
    endif()
endif()
