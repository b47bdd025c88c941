// zm::message
