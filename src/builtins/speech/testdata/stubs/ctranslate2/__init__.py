"""Stand-in for CTranslate2 in tests: a machine without CUDA devices."""


def get_cuda_device_count():
    return 0
