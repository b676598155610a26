# The named-lock helper's platform-neutral part.
list(APPEND VORNAK_WIN32_SHARED_SOURCES ${VORNAK_ROOT}/app/desktop/InstanceLocksCommon.cpp)
# The parameter splitting of the Linux process start, checked there against the system's own.
list(APPEND VORNAK_WIN32_SHARED_SOURCES ${VORNAK_ROOT}/app/desktop/CommandLineSplit.cpp)
# The machine folder's checks over the file-system calls of win32/FolderSecurityWin32.cpp.
list(APPEND VORNAK_WIN32_SHARED_SOURCES ${VORNAK_ROOT}/app/desktop/MachineFolder.cpp)
# The held installer's digest (BCrypt) and the quoting of its arguments.
list(APPEND VORNAK_WIN32_LIBS bcrypt)
