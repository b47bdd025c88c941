# The suite runs against an installed copy of the package: ZM_PYTHON_PREFIX
# names the prefix it was installed into (ctest sets it, with PYTHONPATH),
# and the package must come from there, so that a missing install rule
# fails the suite instead of testing the build tree.
import os
import pathlib

import hypothesis
import pytest

import zm

hypothesis.settings.register_profile(
    "default", max_examples=int(os.environ.get("ZM_HYPOTHESIS_EXAMPLES", "200")), deadline=None,
    suppress_health_check=[hypothesis.HealthCheck.too_slow])
# By hand: ZM_HYPOTHESIS_PROFILE=long runs until stopped (or the time given).
hypothesis.settings.register_profile("long", max_examples=10 ** 9, deadline=None,
                                     suppress_health_check=list(hypothesis.HealthCheck))
hypothesis.settings.load_profile(os.environ.get("ZM_HYPOTHESIS_PROFILE", "default"))


def pytest_sessionstart(session):
    prefix = os.environ.get("ZM_PYTHON_PREFIX")
    if prefix:
        where = pathlib.Path(zm.__file__).resolve()
        if pathlib.Path(prefix).resolve() not in where.parents:
            raise pytest.UsageError("zm was imported from %s, not from the installed prefix %s" % (where, prefix))


@pytest.fixture(scope="session")
def source_dir():
    return pathlib.Path(os.environ.get("ZM_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))


@pytest.fixture(scope="session")
def tools():
    bin_dir = os.environ.get("ZM_TOOLS")
    if not bin_dir:
        pytest.fail("ZM_TOOLS must name the folder of the installed zmdump and zmpack")
    return pathlib.Path(bin_dir)
