# The Python package, installed three ways:
#  - component python: its source tree in <prefix>/share/rk7153/python (pip
#    installs a writable copy of it) and, when the build's Python can make one
#    offline, its wheel in <prefix>/share/rk7153/wheels;
#  - component python3 (Debian package only): the package in dist-packages.
set(RK7153_PYTHON_SOURCES
  __init__.py _audit.py _calibrator.py _connections.py _errors.py _generated.py _library.py _open.py
  _read_back.py _record.py _resources.py _support.py cal.py ffi.py py.typed)
set(RK7153_PYTHON_DIR ${CMAKE_INSTALL_DATAROOTDIR}/rk7153/python)
list(TRANSFORM RK7153_PYTHON_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/python/src/rk7153/
  OUTPUT_VARIABLE rk7153_python_files)
install(FILES ${PROJECT_SOURCE_DIR}/python/pyproject.toml ${PROJECT_SOURCE_DIR}/python/README.md
  DESTINATION ${RK7153_PYTHON_DIR} COMPONENT python)
install(FILES ${rk7153_python_files} DESTINATION ${RK7153_PYTHON_DIR}/src/rk7153 COMPONENT python)

if(NOT WIN32)
  install(FILES ${rk7153_python_files} DESTINATION lib/python3/dist-packages/rk7153
    COMPONENT python3 EXCLUDE_FROM_ALL)
  # The metadata pip and importlib.metadata read.
  configure_file(${PROJECT_SOURCE_DIR}/python/METADATA.in
    ${PROJECT_BINARY_DIR}/python/rk7153-${PROJECT_VERSION}.dist-info/METADATA @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/python/rk7153-${PROJECT_VERSION}.dist-info/METADATA
    DESTINATION lib/python3/dist-packages/rk7153-${PROJECT_VERSION}.dist-info
    COMPONENT python3 EXCLUDE_FROM_ALL)
endif()

# The wheel, built offline with the system's pip, setuptools and wheel. The
# Windows zips carry their own, with the DLLs inside.
option(RK7153_PYTHON_WHEEL "Build the Python package's wheel (needs a Python with pip, setuptools and wheel)"
  ${RK7153_TOP_LEVEL})
if(RK7153_PYTHON_WHEEL AND NOT WIN32)
  set(RK7153_WHEEL_PYTHON "" CACHE FILEPATH "Python interpreter that builds the wheel")
  if(NOT RK7153_WHEEL_PYTHON)
    foreach(candidate /usr/bin/python3 python3)
      find_program(_rk7153_wheel_py NAMES ${candidate} NO_CACHE)
      if(_rk7153_wheel_py)
        execute_process(COMMAND ${_rk7153_wheel_py} -c "import setuptools, wheel, pip"
          RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
        if(_rc EQUAL 0)
          set(RK7153_WHEEL_PYTHON ${_rk7153_wheel_py})
          break()
        endif()
      endif()
      unset(_rk7153_wheel_py)
    endforeach()
  endif()
  if(RK7153_WHEEL_PYTHON)
    set(stage ${PROJECT_BINARY_DIR}/python/stage)
    set(RK7153_WHEEL ${PROJECT_BINARY_DIR}/python/wheels/rk7153-${PROJECT_VERSION}-py3-none-any.whl)
    # A staging copy of exactly the package's files: a source tree where pip
    # ran before holds build/ and egg-info leftovers.
    add_custom_command(OUTPUT ${RK7153_WHEEL}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${PROJECT_BINARY_DIR}/python/wheels
      COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/src/rk7153
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/python/pyproject.toml
              ${PROJECT_SOURCE_DIR}/python/README.md ${stage}
      COMMAND ${CMAKE_COMMAND} -E copy ${rk7153_python_files} ${stage}/src/rk7153
      COMMAND ${CMAKE_COMMAND} -E env PIP_NO_CACHE_DIR=1 PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
              PIP_ROOT_USER_ACTION=ignore PYTHONDONTWRITEBYTECODE=1 PYTHONWARNINGS=ignore
              ${RK7153_WHEEL_PYTHON} -m pip wheel -q --no-build-isolation --no-deps
              -w ${PROJECT_BINARY_DIR}/python/wheels ${stage}
      DEPENDS ${rk7153_python_files} ${PROJECT_SOURCE_DIR}/python/pyproject.toml
              ${PROJECT_SOURCE_DIR}/python/README.md
      COMMENT "Python wheel (pip wheel, offline)" VERBATIM)
    add_custom_target(python-wheel ALL DEPENDS ${RK7153_WHEEL})
    install(FILES ${RK7153_WHEEL} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/rk7153/wheels COMPONENT python)
  else()
    message(STATUS "No Python with pip, setuptools and wheel: the Python wheel is not built")
  endif()
endif()
