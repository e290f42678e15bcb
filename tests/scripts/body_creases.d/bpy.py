# A stand-in for Blender's module: it records the curves a crease script builds.
made = []


class _Point:
    pass


class _Points(list):
    def add(self, n):
        self.extend(_Point() for _ in range(n))


class _Spline:
    def __init__(self):
        self.bezier_points = _Points([_Point()])


class _Splines:
    def new(self, kind):
        assert kind == 'BEZIER'
        s = _Spline()
        made.append(s)
        return s


class _Curve:
    def __init__(self, name):
        self.name = name
        self.splines = _Splines()


class _Curves:
    def new(self, name, kind):
        assert kind == 'CURVE'
        return _Curve(name)


class _Objects:
    def new(self, name, cu):
        return (name, cu)


class data:
    curves = _Curves()
    objects = _Objects()


class _Collection:
    linked = []

    class objects:
        @staticmethod
        def link(ob):
            _Collection.linked.append(ob[0])


class context:
    collection = _Collection
