# The library holding the file service and the UDP responder for their tests and benchmark:
# server_core when the server is part of the build, else just these files on their own.
if(TARGET server_core)
  set(VELMORA_FILE_SERVICES_LIB server_core)
else()
  if(NOT TARGET velmora_file_services)
    set(_fs ${PROJECT_SOURCE_DIR}/server/core)
    add_library(velmora_file_services STATIC
      ${_fs}/ftp/FtpPath.cpp ${_fs}/ftp/FtpCredentials.cpp ${_fs}/ftp/FtpOwners.cpp
      ${_fs}/ftp/FtpListing.cpp ${_fs}/ftp/FtpSession.cpp ${_fs}/ftp/FtpTransfers.cpp
      ${_fs}/ftp/FtpServer.cpp
      ${_fs}/udp/UdpAnswers.cpp ${_fs}/udp/UdpRateLimiter.cpp ${_fs}/udp/UdpServer.cpp)
    target_include_directories(velmora_file_services PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(velmora_file_services PUBLIC ASIO_STANDALONE ASIO_NO_DEPRECATED)
    find_package(ZLIB REQUIRED)
    find_package(Threads REQUIRED)
    target_link_libraries(velmora_file_services PUBLIC velmora_protocol Qt6::Core ZLIB::ZLIB
      Threads::Threads)
  endif()
  set(VELMORA_FILE_SERVICES_LIB velmora_file_services)
endif()
