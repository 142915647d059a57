"""Harness of the station's runs under fire: processes, a private cluster,
the soak's plant data and the stations with their simulators."""

import os

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
# The build to run (ZELTA_SOAK_BUILD points at another one, e.g. the test
# suite's or another checkout's).
BUILD = os.environ.get('ZELTA_SOAK_BUILD', os.path.join(RAIZ, 'build'))
