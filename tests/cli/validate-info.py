"""Validates JSON lines against a JSON Schema with Debian's python3-jsonschema.

Usage: python3 validate-info.py SCHEMA LINES
Prints one line per input line, "valid" or "invalid: REASON", and exits with 0.
Exits with 3 when jsonschema is missing, 2 when the schema itself is not valid.
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    sys.exit(3)

with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
try:
    jsonschema.Draft202012Validator.check_schema(schema)
except jsonschema.SchemaError as error:
    print("schema: " + error.message)
    sys.exit(2)
validator = jsonschema.Draft202012Validator(schema)
with open(sys.argv[2], encoding="utf-8") as f:
    for line in f:
        if not line.strip():
            continue
        errors = sorted(validator.iter_errors(json.loads(line)), key=lambda e: list(e.path))
        print("valid" if not errors else "invalid: " + errors[0].message)
