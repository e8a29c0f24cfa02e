#!/bin/sh
printf "Hello from the example package\n"
