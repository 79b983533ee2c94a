"""The generated modules match the header, and the generator reads the
header's comment styles."""

import inspect
import os
import re
import sys

import pytest

import rk7153

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "python", "tools"))

import generate  # noqa: E402


def header_text():
    with open(os.path.join(ROOT, "include", "rk7153.h"), encoding="utf-8") as f:
        return f.read()


def test_generated_modules_are_up_to_date():
    for name, text in generate.generate(header_text()).items():
        with open(os.path.join(ROOT, "python", "src", "rk7153", name), encoding="utf-8") as f:
            assert f.read() == text, "%s is stale: run python/tools/generate.py" % name


def test_every_function_is_declared_and_every_handle_function_a_method():
    declared = re.findall(r"\b(rk7153_\w+)\s*\(", re.sub(r"/\*.*?\*/", "", header_text(), flags=re.S))
    assert set(declared) == set(rk7153.ffi.FUNCTIONS)
    methods = 0
    for f in generate.parse_header(header_text()).functions:
        if f.params[:1] != [generate.Param("int", "instrHandle")] or f.name == "rk7153_close":
            continue
        method = getattr(rk7153.Calibrator, generate.snake(f.name[len("rk7153_") :]))
        inputs = [p.py_name for p in f.params[1:] if not p.is_output]
        assert list(inspect.signature(method).parameters)[1:] == inputs
        doc = method.__doc__ or ""
        assert f.name in doc
        # Written for Python: no C buffers, pointers or macros of selectors.
        selectors = "|".join(generate.ENUM_PREFIXES)  # each selector named as its enum's member
        assert not re.search(r"NULL|Receives|RK7153_(%s)_|\*[a-z]|instr_handle" % selectors, doc), doc
        assert ("Args:" in doc) == bool(inputs) and "Raises:" in doc
        methods += 1
    assert methods >= 63  # the 66 but the two opens and close


def test_snake_case_names():
    cases = {
        "SetConfigOutputStatus": "set_config_output_status",
        "GetConfigRamp1": "get_config_ramp1",
        "send_scpi": "send_scpi",
        "ResetQuestOperStEnReg": "reset_quest_oper_st_en_reg",
        "u0Unit": "u0_unit",
    }
    for c, py in cases.items():
        assert generate.snake(c) == py


DOXYGEN = '''
/** @defgroup output Output set-point
 *  @{ */

/**
 * @brief Sets the output set-point.
 *
 * Sends "SOUR:VOLT <value><unit>".
 * @param instrHandle the handle
 * @param modelVariant @ref RK7153_MODEL_30V_52MA or another, `RK7153_MODEL_*`
 * @return @status{0}; @status{-1} handle; @ref RK7153_ERR_LABEL "the label code"; or @linkstatus
 */
RK7153_API int RK7153_CALL rk7153_SetIt(int instrHandle, double value,
                                       int modelVariant);
/** @} */
#define RK7153_UNIT_V 2 /**< volt */
#define RK7153_ERR_NAK 300 ///< refused @anchor status300
'''


@pytest.mark.parametrize(
    "declaration, refusal",
    [
        # The methods pass the inputs first and take the outputs after them.
        ("rk7153_GetIt(int instrHandle, int *unit, int pointNumber)", "an output before an input"),
        # The inputs go to the shared call as keywords beside these two.
        ("rk7153_SetIt(int instrHandle, int method)", "a name of the call's road"),
        ("rk7153_SetIt(int instrHandle, int function)", "a name of the call's road"),
        # A change is checked and read back, and returns nothing.
        ("rk7153_SetIt(int instrHandle, int *unit)", "a change with outputs"),
    ],
)
def test_the_generator_refuses_a_function_its_methods_cannot_call(declaration, refusal):
    with pytest.raises(SystemExit, match=refusal):
        generate.generate("RK7153_API int RK7153_CALL %s;\n" % declaration)


def test_doxygen_comments_become_docstrings():
    header = generate.parse_header(DOXYGEN)
    (f,) = header.functions
    assert f.name == "rk7153_SetIt"
    assert [p.name for p in f.params] == ["instrHandle", "value", "modelVariant"]
    assert f.doc.splitlines() == [
        "Sets the output set-point.",
        "",
        'Sends "SOUR:VOLT <value><unit>".',
        "instr_handle: the handle",
        "model_variant: RK7153_MODEL_30V_52MA or another, RK7153_MODEL_*",
        "Returns: 0; -1 handle; the label code; or a link status (230, 231, 300, 301)",
    ]
    assert header.constants == [("UNIT_V", "2"), ("ERR_NAK", "300")]


def test_package_version_is_the_library_version():
    with open(os.path.join(ROOT, "python", "pyproject.toml"), encoding="utf-8") as f:
        assert 'version = "%s"' % rk7153.ffi.RK7153_VERSION_STRING in f.read()


def test_help_describes_each_generated_module_and_leaves_the_do_not_edit_note_to_a_comment():
    import pydoc

    for module in (rk7153, rk7153.ffi, rk7153._generated):
        shown = pydoc.plain(pydoc.render_doc(module))
        assert "do not edit" not in shown and "Generated" not in shown, module.__name__
        assert len(module.__doc__.strip().splitlines()) > 1, module.__name__
        with open(module.__file__, encoding="utf-8") as f:
            first = f.readline()
        assert first.startswith("# Generated") and "do not edit" in first, module.__name__


def test_the_read_back_setters_say_so_in_their_docstrings():
    from rk7153 import _read_back

    documented = {
        inspect.getdoc(m).rsplit("Calls ", 1)[1].rstrip(".")
        for _, m in inspect.getmembers(rk7153.Calibrator, inspect.isfunction)
        if "ReadBackError" in (inspect.getdoc(m) or "")
    }
    assert documented == set(_read_back._READ_BACKS)
