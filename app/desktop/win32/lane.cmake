# The named-lock helper's platform-neutral part.
list(APPEND VORNAK_WIN32_SHARED_SOURCES ${VORNAK_ROOT}/app/desktop/InstanceLocksCommon.cpp)
