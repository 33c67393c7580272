"""Lists the test methods of a test module as Class.test_name lines, for the
build to register one CTest entry each. Reads the source without importing
it, so that listing needs none of the tests' environment."""

import ast
import sys


def cases(path):
    with open(path, encoding="utf-8") as source:
        tree = ast.parse(source.read(), path)
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and any(
            isinstance(base, ast.Attribute) and base.attr == "TestCase" for base in node.bases
        ):
            for member in node.body:
                if isinstance(member, ast.FunctionDef) and member.name.startswith("test_"):
                    yield f"{node.name}.{member.name}"


if __name__ == "__main__":
    print(";".join(cases(sys.argv[1])), end="")
