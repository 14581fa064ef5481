import pytest


@pytest.fixture(scope="session")
def native():
    """The extension module itself, velmora._velmora."""
    import velmora._velmora

    return velmora._velmora
